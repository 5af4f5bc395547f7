// The one include for OpenGL in the plugin: GLEW's declarations of the 4.1
// core entry points.
#pragma once

#include <GL/glew.h>
