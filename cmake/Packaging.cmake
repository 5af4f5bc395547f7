# What an installation holds, and the Debian package made from it by CPack's
# DEB generator (scripts/package.sh): the command-line tools in bin/ with a
# man page each, the Linux plugin module where the tools look for it, the
# guide (one HTML file with its pictures) with the looks of its recipes, the
# changelog and the licence;
# nothing else. Layout in cmake/InstallLayout.cmake.

# Every tool of tools/ that this tree builds (orin-live only once its folder
# is part of tools/).
set(ORIN_INSTALLED_TOOLS orin-render orin-live orin-soak)

# Man pages from each tool's --help (help2man), built by the target
# orin_man_pages, which scripts/package.sh builds before packaging. Not part
# of the default build: help2man is only needed to package.
find_program(ORIN_HELP2MAN help2man)
add_custom_target(orin_man_pages)
# Everything the package holds, built: what scripts/package.sh builds.
add_custom_target(orin_package_files)
add_dependencies(orin_package_files orin_man_pages Orin_Petalfall)
set(orin_man_dir ${PROJECT_BINARY_DIR}/man)

foreach(tool IN LISTS ORIN_INSTALLED_TOOLS)
  if(NOT TARGET ${tool})
    continue()
  endif()
  install(TARGETS ${tool} RUNTIME DESTINATION ${ORIN_INSTALL_BINDIR})
  add_dependencies(orin_package_files ${tool})
  set(page ${orin_man_dir}/${tool}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${ORIN_HELP2MAN} -DTOOL=$<TARGET_FILE:${tool}>
      -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "man page of ${tool}"
    VERBATIM)
  add_custom_target(orin_man_${tool} DEPENDS ${page})
  add_dependencies(orin_man_pages orin_man_${tool})
  # OPTIONAL: a plain `cmake --install` without the man pages built still
  # installs the rest.
  install(FILES ${page} DESTINATION ${ORIN_INSTALL_MANDIR} OPTIONAL)
endforeach()

# A loadable module, not an executable: read-only, as Debian installs
# shared objects.
install(TARGETS Orin_Petalfall
  LIBRARY DESTINATION ${ORIN_INSTALL_PLUGINDIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The maintainer the package and its changelog name.
set(ORIN_MAINTAINER "Orin Petalfall maintainers <maintainers@orin-petalfall.example>")

# The guide as one self-contained HTML file (its pictures embedded) and the
# changelog in Debian's format, made with pandoc by scripts/release-docs.sh
# (target orin_release_docs, which scripts/package.sh builds). OPTIONAL as
# for the man pages: a plain `cmake --install` without them installs the rest.
set(orin_doc_dir ${PROJECT_BINARY_DIR}/doc)
file(GLOB orin_gallery CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/gallery/*)
set(orin_release_docs_script ${PROJECT_SOURCE_DIR}/scripts/release-docs.sh)
add_custom_command(OUTPUT ${orin_doc_dir}/guide.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${orin_doc_dir}
  COMMAND bash ${orin_release_docs_script} guide-html ${orin_doc_dir}/guide.html
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/guide.md ${orin_gallery} ${orin_release_docs_script}
  COMMENT "guide.html"
  VERBATIM)
add_custom_command(OUTPUT ${orin_doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${orin_doc_dir}
  COMMAND bash ${orin_release_docs_script} debian-changelog ${orin_doc_dir}/changelog.gz ${ORIN_MAINTAINER}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${orin_release_docs_script}
  COMMENT "changelog.gz"
  VERBATIM)
add_custom_target(orin_release_docs DEPENDS ${orin_doc_dir}/guide.html ${orin_doc_dir}/changelog.gz)
add_dependencies(orin_package_files orin_release_docs)
install(FILES ${orin_doc_dir}/guide.html ${orin_doc_dir}/changelog.gz DESTINATION ${ORIN_INSTALL_DOCDIR} OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${ORIN_INSTALL_DOCDIR} RENAME copyright)
# The looks the guide's recipes are made of, beside the guide, for
# orin-live and orin-render --look.
file(GLOB orin_looks CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/looks/*.txt)
install(FILES ${orin_looks} DESTINATION ${ORIN_INSTALL_DOCDIR}/looks)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orin-petalfall)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orin Petalfall authors")
set(CPACK_PACKAGE_CONTACT "${ORIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orin Petalfall video effect: the Linux plugin module and its tools")
# The extended description, a line each (CPack indents them as Debian wants;
# Debian's checker wants them at most 80 characters long).
set(orin_description
  "The Orin Petalfall video effect (glowing flowers drifting around a"
  "performer) as its Linux plugin module, with its tools. orin-render renders"
  "it over video files, still pictures or a built-in performer into pictures"
  "or video.")
if(TARGET orin-live)
  list(APPEND orin_description "orin-live shows it live in a window with a panel of its parameters.")
endif()
list(APPEND orin_description
  "orin-soak is a long seeded stress run of the module. orin-render and"
  "orin-soak run headless, on Mesa's software rasterizer or on a GPU.")
list(JOIN orin_description "\n" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# <name>_<version>_<architecture>.deb, e.g. orin-petalfall_1.0.0_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the binaries link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The GL libraries the tools link dispatch to a vendor driver; Mesa's serves
# every machine, with or without a GPU.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl-mesa0, libgl1-mesa-dri")
include(CPack)
