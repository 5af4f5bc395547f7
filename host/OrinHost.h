// Everything the headless host offers, for tests, tools and benchmarks.
#pragma once

#include "host/GLContext.h"
#include "host/GLObjectCounter.h"
#include "host/GLStateSnapshot.h"
#include "host/HostError.h"
#include "host/HostFramebuffer.h"
#include "host/InputTexture.h"
#include "host/ParameterTable.h"
#include "host/PixelReadback.h"
#include "host/PluginHost.h"
#include "host/PluginInstance.h"
#include "host/PluginModule.h"
#include "media/DemoPerformer.h"
#include "media/Image.h"
#include "media/PngIO.h"
