// Compiles a fragment text the way the plugin's main program is compiled
// (SDK-style prologue, one float uniform per parameter, then the assembled
// text) and draws it into a small RGBA32F target for read-back.
#pragma once

#include <GL/glew.h>

#include "framework/ShaderAssembly.h"

#include <string>
#include <vector>

namespace orin::testing {

// "#version 410 core" and the standard uniforms, as the SDK puts them in front
// of every effect program.
std::string sdkFragmentPrologue();

// One "uniform float <name>;" line per parameter, in the given order.
std::string parameterUniforms(const std::vector<std::string>& names);

// The framework parameters the library and the wrapper main read.
const std::vector<std::string>& libraryParameters();

// Petalfall's parameters followed by the framework's, in registration order.
const std::vector<std::string>& petalfallParameters();

// The full fragment text of an effect's main program: prologue, parameter
// uniforms and the assembled text.
std::string effectProgramText(const std::string& effectSource, AssemblySwitches switches,
                              const std::vector<std::string>& parameters);

struct Rgba {
    float r, g, b, a;
};

// An RGBA32F texture with linear filtering and clamp-to-edge, as the fields are.
class TestTexture {
public:
    TestTexture(int width, int height, const std::vector<Rgba>& texels);
    explicit TestTexture(Rgba colour) : TestTexture(1, 1, {colour}) {}
    ~TestTexture();
    TestTexture(const TestTexture&) = delete;
    TestTexture& operator=(const TestTexture&) = delete;
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

class ShaderTestProgram {
public:
    // The vertex stage covers the target with one triangle and writes
    // i_uv = uv * maxUV like the SDK's; maxUV starts at (1, 1).
    explicit ShaderTestProgram(const std::string& fragmentText);
    ~ShaderTestProgram();
    ShaderTestProgram(const ShaderTestProgram&) = delete;
    ShaderTestProgram& operator=(const ShaderTestProgram&) = delete;

    bool ok() const { return program_ != 0; }
    const std::string& log() const { return log_; }

    // Unknown names are ignored, as the SDK does.
    void setFloat(const char* name, float value);
    void setInt(const char* name, int value);
    void setVec2(const char* name, float x, float y);
    void setVec3(const char* name, float x, float y, float z);
    void setVec2Array(const char* name, const std::vector<float>& xy);
    void bindTexture(const char* name, int unit, const TestTexture& texture);

    // Sets "resolution" to the target size, draws and reads the target back:
    // width * height pixels, bottom row first.
    std::vector<Rgba> render(int width, int height);

private:
    GLint location(const char* name) const;

    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    std::string log_;
};

}  // namespace orin::testing
