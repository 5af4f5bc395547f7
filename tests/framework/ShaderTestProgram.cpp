/*
 * Compiles a fixed vertex stage and a given fragment text, links them, and collects any compile or
 * link errors in a log. The result is drawn into a throw-away float framebuffer and read back as
 * Rgba values. A caller constructs the program, checks ok(), sets uniforms and binds textures,
 * then calls render. Uniform setters make the program current and skip names it lacks. Textures
 * come from one helper that leaves the active unit's binding as it found it, so creating a texture
 * never disturbs the samplers a program has bound.
 */
#include "ShaderTestProgram.h"

namespace orin::testing {
namespace {

// gl_VertexID 0, 1 and 2 give uv (0,0), (2,0) and (0,2), which is clip space (-1,-1), (3,-1) and
// (-1,3). The visible square therefore interpolates uv over 0..1. No vertex attributes are read,
// so an empty vertex array suffices.
const char* const kVertexText = R"(#version 410 core
uniform vec2 maxUV;
out vec2 i_uv;
void main() {
    // One triangle (0,0) (2,0) (0,2) in uv covers the whole target.
    vec2 uv = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
    i_uv = uv * maxUV;
}
)";

// Returns 0 on failure and appends the info log, prefixed with the stage, to log. Callers must
// test for 0.
GLuint compileStage(GLenum stage, const std::string& text, std::string& log) {
    GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // Sized to at least 1, so info.data() is writable even when the driver reports no log
        // length.
        std::string info(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(shader, length, nullptr, info.data());
        log += (stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + info;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Creates an RGBA32F texture without disturbing the texture units the
// program reads from: the binding of the active unit is restored.
GLuint createFloatTexture(int width, int height, const void* texels, GLint filter) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // A null texels pointer allocates storage without contents, which render uses for its target.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Restores only the active unit's binding. Other units are never touched.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return id;
}

}  // namespace

std::string sdkFragmentPrologue() {
    // Declares fragColor and the SDK uniforms that the effect text writes and reads.
    return "#version 410 core\n"
           "out vec4 fragColor;\n"
           "uniform vec2 resolution;\n"
           "uniform float time;\n"
           "uniform float deltaTime;\n"
           "uniform int frame;\n"
           "uniform float bpm;\n"
           "uniform float phase;\n"
           "in vec2 i_uv;\n"
           "uniform sampler2D inputTexture;\n";
}

// For example, {"Scope", "Motion"} gives "uniform float Scope;\nuniform float Motion;\n".
std::string parameterUniforms(const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& name : names) lines += "uniform float " + name + ";\n";
    return lines;
}

const std::vector<std::string>& libraryParameters() {
    // A function-local static, built on first use. The returned reference stays valid for the
    // whole run.
    static const std::vector<std::string> names = {"Scope", "Mask_Source", "Luma_Key",
                                                   "Inertia", "Motion_Mode", "Motion"};
    return names;
}

const std::vector<std::string>& petalfallParameters() {
    static const std::vector<std::string> names = {
        "Palette", "Size", "Density", "Drift", "Glow", "Body_Tint", "Spin", "Volume_3D",
        "Mix", "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay", "Debris", "Collide",
        "Ground", "Material", "Edge_Smooth", "Inertia", "Scope", "Mask_Source", "Luma_Key",
        "Render_Scale"};
    return names;
}

std::string effectProgramText(const std::string& effectSource, AssemblySwitches switches,
                              const std::vector<std::string>& parameters) {
    // The prologue and the uniforms come first, so the assembled text can refer to them.
    return sdkFragmentPrologue() + parameterUniforms(parameters) +
           assembleMainProgramText(effectSource, switches);
}

TestTexture::TestTexture(int width, int height, const std::vector<Rgba>& texels)
    : id_(createFloatTexture(width, height, texels.data(), GL_LINEAR)) {}

// Copying is deleted, so each texture id has a single owner that deletes it once.
TestTexture::~TestTexture() { glDeleteTextures(1, &id_); }

ShaderTestProgram::ShaderTestProgram(const std::string& fragmentText) {
    // Both stages are compiled even when one fails, so the log can hold both errors.
    GLuint vertex = compileStage(GL_VERTEX_SHADER, kVertexText, log_);
    GLuint fragment = compileStage(GL_FRAGMENT_SHADER, fragmentText, log_);
    if (vertex && fragment) {
        GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        if (status == GL_TRUE) {
            program_ = program;
        } else {
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            std::string info(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
            glGetProgramInfoLog(program, length, nullptr, info.data());
            log_ += "link: " + info;
            glDeleteProgram(program);
        }
    }
    // The shaders can be deleted after linking: a linked program no longer needs them. On failure
    // this releases them.
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    // Core profile needs a bound vertex array to draw, even with no attributes. It is created
    // whether or not linking succeeded, and the destructor always deletes it.
    glGenVertexArrays(1, &vertexArray_);
    if (program_) setVec2("maxUV", 1.0f, 1.0f);
}

ShaderTestProgram::~ShaderTestProgram() {
    glDeleteVertexArrays(1, &vertexArray_);
    if (program_) glDeleteProgram(program_);
}

// glUniform* writes to the current program, so this one is made current first. Returns -1 when
// nothing is linked or the name is not an active uniform.
GLint ShaderTestProgram::location(const char* name) const {
    if (!program_) return -1;
    glUseProgram(program_);
    return glGetUniformLocation(program_, name);
}

// Each setter writes only when the location is non-negative. This makes unknown names, and
// uniforms the compiler dropped, no-ops.
void ShaderTestProgram::setFloat(const char* name, float value) {
    const GLint at = location(name);
    if (at >= 0) glUniform1f(at, value);
}

void ShaderTestProgram::setInt(const char* name, int value) {
    const GLint at = location(name);
    if (at >= 0) glUniform1i(at, value);
}

void ShaderTestProgram::setVec2(const char* name, float x, float y) {
    const GLint at = location(name);
    if (at >= 0) glUniform2f(at, x, y);
}

void ShaderTestProgram::setVec3(const char* name, float x, float y, float z) {
    const GLint at = location(name);
    if (at >= 0) glUniform3f(at, x, y, z);
}

void ShaderTestProgram::setVec2Array(const char* name, const std::vector<float>& xy) {
    const GLint at = location(name);
    // The count is xy.size() / 2 vec2 values, so a trailing odd float is not sent.
    if (at >= 0) glUniform2fv(at, static_cast<GLsizei>(xy.size() / 2), xy.data());
}

void ShaderTestProgram::bindTexture(const char* name, int unit, const TestTexture& texture) {
    // The texture is bound on its own unit, and unit 0 is made active again afterwards. The
    // sampler uniform then gets the unit number, not the texture id.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glActiveTexture(GL_TEXTURE0);
    setInt(name, unit);
}

std::vector<Rgba> ShaderTestProgram::render(int width, int height) {
    // Pre-filled with -1 in every channel. An unlinked program or an incomplete framebuffer
    // returns these values, which lie outside every range the tests accept.
    std::vector<Rgba> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                             Rgba{-1.0f, -1.0f, -1.0f, -1.0f});
    if (!program_) return pixels;
    setVec2("resolution", static_cast<float>(width), static_cast<float>(height));

    // A nearest-filtered target created for each call. createFloatTexture restores the active
    // unit's binding, so the textures bound to samplers stay in place.
    const GLuint target = createFloatTexture(width, height, nullptr, GL_NEAREST);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);

    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glViewport(0, 0, width, height);
        // Blending is off, so fragColor, alpha included, is stored unchanged.
        glDisable(GL_BLEND);
        glUseProgram(program_);
        glBindVertexArray(vertexArray_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        // Rows arrive bottom first: pixel (x, y) is at y * width + x.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    }
    // Switches back to the default framebuffer before deleting this one and its target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    return pixels;
}

}  // namespace orin::testing
