# Where an installation puts things, relative to the prefix (/usr in the
# Debian package): the tools in bin/, the plugin module in a folder of its
# own under the multiarch library folder, the guide and licence with the
# other documentation. The tools find the module from their own folder
# (tools/common/PluginPath.cpp), through ORIN_INSTALLED_PLUGIN_FROM_BINDIR.
set(ORIN_INSTALL_BINDIR bin)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ORIN_INSTALL_PLUGINDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/orin-petalfall)
else()
  set(ORIN_INSTALL_PLUGINDIR lib/orin-petalfall)
endif()
set(ORIN_INSTALL_DOCDIR share/doc/orin-petalfall)
set(ORIN_INSTALL_MANDIR share/man/man1)
file(RELATIVE_PATH ORIN_INSTALLED_PLUGIN_FROM_BINDIR /prefix/${ORIN_INSTALL_BINDIR}
     /prefix/${ORIN_INSTALL_PLUGINDIR}/Orin_Petalfall.so)
