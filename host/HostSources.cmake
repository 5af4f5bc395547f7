# The host library's portable sources (GLEW only, no EGL or dlopen), shared
# by the Linux host and the Windows test host.
set(ORIN_HOST_PORTABLE_SOURCES
  GLContext.cpp
  GLDebugLog.cpp
  GLLoader.cpp
  GLObjectCounter.cpp
  GLStateSnapshot.cpp
  InputTexture.cpp
  ParameterTable.cpp
  PluginHost.cpp
  PluginInstance.cpp
  PluginModule.cpp
  RenderTarget.cpp)
list(TRANSFORM ORIN_HOST_PORTABLE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
