# GL loading for the Windows build: GLEW compiled from source into a static
# library, and opengl32 from the mingw-w64 import libraries. Provides the same
# target names the Linux build gets from find_package(OpenGL) and
# find_package(GLEW), so the plugin's CMake files need no platform branches.
#
# ORIN_GLEW_SOURCE_DIR is a GLEW source tree (Debian's, from `apt-get source
# glew`) holding src/glew.c and include/GL/glew.h.

set(ORIN_GLEW_SOURCE_DIR "" CACHE PATH "GLEW source tree (from apt-get source glew)")

if(NOT EXISTS "${ORIN_GLEW_SOURCE_DIR}/src/glew.c"
   OR NOT EXISTS "${ORIN_GLEW_SOURCE_DIR}/include/GL/glew.h")
  message(FATAL_ERROR
    "ORIN_GLEW_SOURCE_DIR='${ORIN_GLEW_SOURCE_DIR}' is not a GLEW source tree "
    "(src/glew.c and include/GL/glew.h expected); scripts/windows-leg.sh fetches one")
endif()

if(NOT TARGET OpenGL::GL)
  add_library(OpenGL::GL INTERFACE IMPORTED)
  set_target_properties(OpenGL::GL PROPERTIES INTERFACE_LINK_LIBRARIES opengl32)
endif()
# Windows has no GLVND split: the whole of OpenGL is opengl32.
if(NOT TARGET OpenGL::OpenGL)
  add_library(OpenGL::OpenGL ALIAS OpenGL::GL)
endif()

add_library(orin_glew_static STATIC "${ORIN_GLEW_SOURCE_DIR}/src/glew.c")
target_include_directories(orin_glew_static SYSTEM PUBLIC "${ORIN_GLEW_SOURCE_DIR}/include")
# GLEW_STATIC must reach every user: without it glew.h declares its entry
# points __declspec(dllimport) and the link looks for glew32.dll.
target_compile_definitions(orin_glew_static PUBLIC GLEW_STATIC)
target_link_libraries(orin_glew_static PUBLIC OpenGL::GL)
# Third-party generated C: our warning flags are not meant for it.
target_compile_options(orin_glew_static PRIVATE -w)
set_target_properties(orin_glew_static PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(GLEW::GLEW ALIAS orin_glew_static)
