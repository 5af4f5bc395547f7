# The release version, set once by project() at the top: the plugin's
# registration, the Windows DLL's version resource and the packages' names
# all take it from here. orin_version (an interface library) gives C++ code
# the generated header "orin_version.h".
configure_file(${CMAKE_CURRENT_LIST_DIR}/orin_version.h.in ${PROJECT_BINARY_DIR}/generated/orin_version.h @ONLY)
add_library(orin_version INTERFACE)
target_include_directories(orin_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
