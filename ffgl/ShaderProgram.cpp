/*
 * Keeps one process-wide list of linked programs, each identified by its context and its two texts
 * and guarded by gProgramsMutex. compile() searches the list under that lock: a match gains a
 * user, and otherwise both stages are compiled, linked and every active uniform's location is
 * cached before the record is appended. A ShaderProgram holds only a pointer to its record. Both
 * release() and the destructor go through dropReference, which erases the record at zero users; it
 * deletes the GL program only when called from release() and only in the record's own context.
 */
#include "ffgl/ShaderProgram.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ffgl/Log.h"
#include "ffgl/Platform.h"
#include "ffgl/ReleaseCheck.h"

namespace ffgl {

// users counts the ShaderProgram objects pointing here; the record is erased when it reaches zero.
struct SharedProgramRecord {
    const void* context = nullptr;
    std::string vertexText;
    std::string fragmentText;
    GLuint program = 0;
    int users = 0;
    std::string label;  // of the compile that linked it, for reports
    std::unordered_map<std::string, GLint> uniformLocations;
};

namespace {

std::mutex gProgramsMutex;
// Records are held by unique_ptr so the addresses ShaderPrograms keep stay valid when the vector
// grows or other entries are erased.
std::vector<std::unique_ptr<SharedProgramRecord>>& sharedPrograms() {
    static std::vector<std::unique_ptr<SharedProgramRecord>> programs;
    return programs;
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating NUL; the string is sized to it and trailing
    // NULs trimmed, so a length of 0 yields an empty log.
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
    while (!log.empty() && log.back() == '\0') log.pop_back();
    return log;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
    while (!log.empty() && log.back() == '\0') log.pop_back();
    return log;
}

// The prefix and the compiler's log, as they are; the program's name goes on
// a line of its own before them.
void reportFailure(const char* prefix, const char* label, const std::string& log) {
    if (label) logLine(std::string("in the ") + label + " program:");
    logLine(prefix + log);
}

// In debug builds a failed stage also prints its text with line numbers, so
// the compiler's "0:592(12)" can be read against the assembled program.
void reportSource([[maybe_unused]] const std::string& text) {
#ifndef NDEBUG
    std::string numbered;
    int lineNumber = 1;
    size_t start = 0;
    // Numbers every line, including an empty last one after a final newline. Example: "a\nb" gives
    // "1: a" and "2: b"; start 0 finds end 1, then start 2 finds npos, stops at 3 and breaks.
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        numbered += std::to_string(lineNumber++) + ": " + text.substr(start, stop - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    logLine(numbered);
#endif
}

// Returns 0 after deleting the shader when compilation fails; callers treat 0 as failure.
GLuint compileStage(GLenum stage, const std::string& text, const char* label) {
    GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        reportFailure(stage == GL_VERTEX_SHADER ? "Vertex Shader error: " : "Fragment Shader error: ",
                      label, shaderLog(shader));
        reportSource(text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Links a program and records where each active uniform lives, once.
bool linkProgram(SharedProgramRecord& record, const char* label) {
    GLuint vertex = compileStage(GL_VERTEX_SHADER, record.vertexText, label);
    if (!vertex) return false;
    GLuint fragment = compileStage(GL_FRAGMENT_SHADER, record.fragmentText, label);
    if (!fragment) {
        glDeleteShader(vertex);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The linked program no longer needs the shader objects, so they are detached and deleted
    // whether or not linking succeeded.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        reportFailure("Fragment Shader error: ", label, programLog(program));
        glDeleteProgram(program);
        return false;
    }

    GLint count = 0, maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    // One byte beyond the maximum length, and at least two bytes, so a program reporting a maximum
    // of 0 still gets a usable buffer.
    std::vector<char> nameBuffer(static_cast<size_t>(maxLength > 0 ? maxLength : 1) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), static_cast<GLsizei>(nameBuffer.size()), &length,
                           &size, &type, nameBuffer.data());
        std::string name(nameBuffer.data(), static_cast<size_t>(length));
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location < 0) continue;  // uniform-block members have no location
        // Arrays are reported as "name[0]"; make "name" reach them too.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
            record.uniformLocations.emplace(name.substr(0, name.size() - 3), location);
        // emplace never overwrites, so a name already in the map keeps its first location.
        // Example: "w[0]" at 5 stores both "w[0]" and "w" mapped to 5.
        record.uniformLocations.emplace(std::move(name), location);
    }
    // Stored only after a successful link, so compile() never joins a record whose program is 0.
    record.program = program;
    return true;
}

// Drops this user's reference; the last user removes the record, deleting
// the GL program only when asked and in the program's own context.
void dropReference(SharedProgramRecord* record, bool deleteProgram) {
    std::lock_guard<std::mutex> lock(gProgramsMutex);
    // The decrement and the erase happen under one lock, so a concurrent compile() cannot join a
    // record that is being removed. Erasing destroys the record, and callers must drop their
    // pointer.
    if (--record->users > 0) return;
    if (deleteProgram && record->context == platform::currentGLContext()) glDeleteProgram(record->program);
    auto& programs = sharedPrograms();
    for (auto it = programs.begin(); it != programs.end(); ++it) {
        if (it->get() == record) {
            programs.erase(it);
            break;
        }
    }
}

}  // namespace

ShaderProgram::~ShaderProgram() {
    if (!record_) return;
    checkReleased(true, "ShaderProgram", record_->label.c_str());
    // No GL call here, but the reference goes all the same: a record left
    // behind could outlive its context, whose handle a later context may
    // hand out again.
    dropReference(record_, false);
}

ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept : record_(other.record_) {
    other.record_ = nullptr;
}

// The moved-from object is left without a record, so only one object ever drops that reference.
ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
    if (this != &other) {
        release();
        record_ = other.record_;
        other.record_ = nullptr;
    }
    return *this;
}

bool ShaderProgram::compile(const std::string& vertexText, const std::string& fragmentText, const char* label) {
    // Runs before the lock is taken because dropReference locks the same non-recursive mutex.
    release();
    const void* context = platform::currentGLContext();
    std::lock_guard<std::mutex> lock(gProgramsMutex);
    auto& programs = sharedPrograms();
    // The label takes no part in matching; a joined program keeps the label of the compile that
    // linked it.
    for (auto& record : programs) {
        if (record->context == context && record->program != 0 && record->vertexText == vertexText &&
            record->fragmentText == fragmentText) {
            ++record->users;
            record_ = record.get();
            return true;
        }
    }
    auto record = std::make_unique<SharedProgramRecord>();
    record->context = context;
    record->vertexText = vertexText;
    record->fragmentText = fragmentText;
    if (label) record->label = label;
    // Linking happens while the lock is held. On failure the new record is destroyed at return,
    // and record_ stays null from the earlier release(), so ready() is false.
    if (!linkProgram(*record, label)) return false;
    record->users = 1;
    record_ = record.get();
    programs.push_back(std::move(record));
    return true;
}

void ShaderProgram::release() {
    if (!record_) return;
    // The GL program can only be deleted in its own context; without it
    // current, it goes with the context.
    dropReference(record_, true);
    record_ = nullptr;
}

GLuint ShaderProgram::id() const { return record_ ? record_->program : 0; }

// Returns -1 both when there is no record and when the name is not in the cached map.
GLint ShaderProgram::location(const char* name) const {
    if (!record_) return -1;
    auto found = record_->uniformLocations.find(name);
    return found == record_->uniformLocations.end() ? -1 : found->second;
}

void ShaderProgram::setSampler(const char* name, int unit) const {
    // glProgramUniform1i writes to this program by id without binding it; the setters below use
    // glUniform*, which writes to whichever program is currently bound.
    if (GLint at = location(name); at >= 0) glProgramUniform1i(id(), at, unit);
}

void ShaderProgram::setFloat(const char* name, float value) const {
    if (GLint at = location(name); at >= 0) glUniform1f(at, value);
}
void ShaderProgram::setVec2(const char* name, float x, float y) const {
    if (GLint at = location(name); at >= 0) glUniform2f(at, x, y);
}
void ShaderProgram::setVec4(const char* name, float x, float y, float z, float w) const {
    if (GLint at = location(name); at >= 0) glUniform4f(at, x, y, z, w);
}
void ShaderProgram::setInt(const char* name, int value) const {
    if (GLint at = location(name); at >= 0) glUniform1i(at, value);
}

int sharedProgramCount() {
    // Counts records across all contexts, each once however many users it has.
    std::lock_guard<std::mutex> lock(gProgramsMutex);
    return static_cast<int>(sharedPrograms().size());
}

}  // namespace ffgl
