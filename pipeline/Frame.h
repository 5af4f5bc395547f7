// The values one frame works with, fixed at its start from the frame's
// inputs, the configuration and the host viewport. Pure arithmetic: made
// and tested without GL.
#pragma once

#include "ffgl/GL.h"
#include "pipeline/FrameInputs.h"

namespace orin {

struct Viewport {
    GLint x = 0;
    GLint y = 0;
    GLsizei width = 0;
    GLsizei height = 0;

    bool operator==(const Viewport& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!=(const Viewport& other) const { return !(*this == other); }
};

struct Frame {
    EffectConfig config;
    FrameParameters parameters;
    float barPhase = 0.0f;

    // The host's input texture, and what every later pass samples instead
    // of it: the stabilised copy once the input has been stabilised.
    GLuint hostInput = 0;
    GLuint input = 0;
    int inputHardwareWidth = 0;
    int inputHardwareHeight = 0;
    // Maps a picture uv into the host texture; kept for the stabilised copy,
    // which spans the host texture's whole allocated area.
    float maxU = 1.0f;
    float maxV = 1.0f;

    Viewport hostViewport;
    float renderScale = 1.0f;
    int scaledWidth = 16;
    int scaledHeight = 16;
    bool bigOutput = false;  // the inertia field is low-passed once per frame

    int fieldHeight = 16;  // fields are kFieldWidth x fieldHeight
    float fieldTexelU = 0.0f;
    float fieldTexelV = 0.0f;

    float maskMode = 0.0f;  // 0 alpha, 1 luma key, 2 everything is the person
    bool reveal = false;     // motion reveal runs this frame
    bool stabilise = false;  // the stabilisation stage runs this frame
};

// The frame's values. `hostInput` must be a usable texture description.
Frame describeFrame(const FrameInputs& inputs, const EffectConfig& config, const Viewport& hostViewport,
                    int fieldHeight);

}  // namespace orin
