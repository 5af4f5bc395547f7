# Every header compiles on its own: for each header of the Linux tree a
# generated source that includes it alone (twice, so that a header without
# its include guard fails as well), compiled in the object library
# orin_header_check with the include paths and definitions of the libraries
# the headers belong to. A header that leans on what its includer happened
# to include before it fails here, where a unity build would hide it.
#
# Off by default (ORIN_CHECK_HEADERS); CI's leg that builds without unity
# turns it on. Call orin_add_header_check() once every target exists.
option(ORIN_CHECK_HEADERS "Compile every header on its own (target orin_header_check)" OFF)

function(orin_add_header_check)
  if(NOT ORIN_CHECK_HEADERS)
    return()
  endif()
  set(folders bench debris diagnostics ffgl framework host media pipeline plugin tools tests)
  set(headers)
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE found RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND headers ${found})
  endforeach()
  # The Windows test host's headers are built by the Windows leg only.
  list(FILTER headers EXCLUDE REGEX "^tests/windows/")

  set(sources)
  foreach(header IN LISTS headers)
    unset(old)
    string(REGEX REPLACE "[/.]" "_" stem "${header}")
    set(source ${PROJECT_BINARY_DIR}/header-check/${stem}.cpp)
    set(text "// Generated: ${header} compiles on its own, and twice.\n#include \"${header}\"\n#include \"${header}\"\n")
    if(EXISTS ${source})
      file(READ ${source} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} "${text}")
    endif()
    list(APPEND sources ${source})
  endforeach()

  add_library(orin_header_check OBJECT ${sources})
  set_target_properties(orin_header_check PROPERTIES UNITY_BUILD OFF)
  # Parsing is the check: no optimisation, no debug information.
  target_compile_options(orin_header_check PRIVATE -O0 -g0)
  target_include_directories(orin_header_check PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests
                                                       ${PROJECT_SOURCE_DIR}/tests/tools/render)
  set(libraries)
  foreach(library orin_ffgl orin_framework orin_pipeline orin_debris orin_diagnostics orin_petalfall orin_host
                  orin_media orin_media_stills orin_media_video orin_media_camera orin_tools_common orin_tools_look
                  orin_footage orin_footage_camera orin_render_support orin_live_support orin_soak_support
                  orin_bench_options orin_module_imports orin_version GTest::gmock PkgConfig::SDL2 PkgConfig::IMGUI)
    if(TARGET ${library})
      list(APPEND libraries ${library})
    endif()
  endforeach()
  target_link_libraries(orin_header_check PRIVATE ${libraries})
  # Test helpers that name the programs and modules of the build tree.
  target_compile_definitions(orin_header_check PRIVATE
    ORIN_RENDER_EXE="orin-render" ORIN_LIVE_EXE="orin-live" ORIN_SOAK_EXE="orin-soak"
    FAKE_EFFECT_MODULE="fake_effect.so" ORIN_CLOCKPROBE_MODULE="Orin_ClockProbe.so"
    ORIN_WIRINGPROBE_MODULE="Orin_WiringProbe.so")
endfunction()
