/*
 * Counts GL calls made by any code in the process, by two routes that share one table. Two macro
 * lists drive everything. The first gives each listed GLEW pointer a templated trampoline with its
 * own counter. The second generates exported extern "C" functions named like libGL's 1.1
 * functions; each bumps a counter in library_calls and forwards to libGL's definition.
 * entryPoints() builds, once, a table of every listed entry point, with GLEW pointers first and
 * library functions after, in macro order. snapshot() and entryPointNames() both index that same
 * table, so count i belongs to name i. hookGlewPointers() must run again after each glewInit,
 * because glewInit overwrites the pointers.
 */
#include "bench/GLCallCounter.h"

#include <GL/glew.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

// GLEW pointers with a counting trampoline: the name without "gl". Covers
// every pointer the plugin modules import (checked at run time against each
// module's dynamic symbol table) and the usual others.
#define ORIN_GLEW_COUNTED(X)                                                                                   \
    X(ActiveTexture) X(AttachShader) X(BeginQuery) X(BindBuffer) X(BindFramebuffer) X(BindRenderbuffer)        \
    X(BindSampler) X(BindVertexArray) X(BlendEquation) X(BlendEquationSeparate) X(BlendFuncSeparate)           \
    X(BlitFramebuffer) X(BufferData) X(BufferSubData) X(CheckFramebufferStatus) X(ClearBufferfv)               \
    X(CompileShader) X(CreateProgram) X(CreateShader) X(DeleteBuffers) X(DeleteFramebuffers) X(DeleteProgram)  \
    X(DeleteQueries) X(DeleteRenderbuffers) X(DeleteSamplers) X(DeleteShader) X(DeleteVertexArrays)            \
    X(DetachShader) X(DisableVertexAttribArray) X(DrawBuffers) X(EnableVertexAttribArray) X(EndQuery)          \
    X(FramebufferRenderbuffer) X(FramebufferTexture2D) X(GenBuffers) X(GenFramebuffers) X(GenQueries)          \
    X(GenRenderbuffers) X(GenSamplers) X(GenVertexArrays) X(GenerateMipmap) X(GetActiveUniform)                \
    X(GetProgramInfoLog) X(GetProgramiv) X(GetQueryObjecti64v) X(GetQueryObjectiv) X(GetQueryObjectui64v)      \
    X(GetQueryObjectuiv) X(GetShaderInfoLog) X(GetShaderiv) X(GetStringi) X(GetUniformLocation) X(IsQuery)    \
    X(LinkProgram)                                                                                             \
    X(ObjectLabel) X(PopDebugGroup) X(ProgramUniform1f) X(ProgramUniform1i) X(ProgramUniform2f)                \
    X(ProgramUniform4f) X(PushDebugGroup) X(QueryCounter) X(RenderbufferStorage) X(SamplerParameteri)          \
    X(ShaderSource) X(Uniform1f) X(Uniform1fv) X(Uniform1i) X(Uniform1iv) X(Uniform2f) X(Uniform2fv)           \
    X(Uniform2i) X(Uniform3f) X(Uniform3fv) X(Uniform4f) X(Uniform4fv) X(UniformMatrix3fv) X(UniformMatrix4fv) \
    X(UseProgram) X(VertexAttribPointer)                                                                       \
    X(IsEnabledi) X(Enablei) X(Disablei) X(GetBooleani_v) X(GetIntegeri_v) X(ColorMaski) X(BlendFuncSeparatei) \
    X(BlendEquationi) X(BlendEquationSeparatei)

// GL 1.1 functions modules link from libGL: result, name, parameters,
// arguments.
#define ORIN_LIBRARY_COUNTED(X)                                                                              \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                                 \
    X(void, glBlendFunc, (GLenum source, GLenum destination), (source, destination))                           \
    X(void, glClear, (GLbitfield mask), (mask))                                                                \
    X(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                          \
    X(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                   \
    X(void, glCopyTexSubImage2D,                                                                               \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,              \
       GLsizei height),                                                                                        \
      (target, level, xoffset, yoffset, x, y, width, height))                                                  \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                              \
    X(void, glDisable, (GLenum capability), (capability))                                                      \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                     \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),                     \
      (mode, count, type, indices))                                                                            \
    X(void, glEnable, (GLenum capability), (capability))                                                       \
    X(void, glFinish, (), ())                                                                                  \
    X(void, glFlush, (), ())                                                                                   \
    X(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))                                       \
    X(void, glGetBooleanv, (GLenum name, GLboolean* data), (name, data))                                       \
    X(GLenum, glGetError, (), ())                                                                              \
    X(void, glGetFloatv, (GLenum name, GLfloat* data), (name, data))                                           \
    X(void, glGetIntegerv, (GLenum name, GLint* data), (name, data))                                           \
    X(const GLubyte*, glGetString, (GLenum name), (name))                                                      \
    X(GLboolean, glIsEnabled, (GLenum capability), (capability))                                               \
    X(GLboolean, glIsTexture, (GLuint texture), (texture))                                                     \
    X(void, glPixelStorei, (GLenum name, GLint value), (name, value))                                          \
    X(void, glReadPixels,                                                                                      \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),             \
      (x, y, width, height, format, type, pixels))                                                             \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))               \
    X(void, glTexImage2D,                                                                                      \
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,           \
       GLenum format, GLenum type, const void* pixels),                                                        \
      (target, level, internalFormat, width, height, border, format, type, pixels))                            \
    X(void, glTexParameterf, (GLenum target, GLenum name, GLfloat value), (target, name, value))               \
    X(void, glTexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value))                 \
    X(void, glTexSubImage2D,                                                                                   \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, \
       GLenum type, const void* pixels),                                                                       \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                                  \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

namespace {

// libGL's definition of `name`: the next one after this executable's.
template <typename Function>
Function nextDefinition(const char* name) {
    // Looking past this executable keeps the forwarding call from landing back in the counting
    // function of the same name.
    void* address = dlsym(RTLD_NEXT, name);
    if (!address) {
        std::fprintf(stderr, "GL call counter: libGL does not define %s\n", name);
        // Without libGL's definition there is nothing to forward to and no result to return. This
        // happens on the first call of that function, not at startup.
        std::abort();
    }
    return reinterpret_cast<Function>(address);
}

}  // namespace

namespace orin::bench::library_calls {
// One counter per library function, with the function's own name. Placing the counters in their
// own namespace keeps them apart from the global extern "C" functions of the same names.
#define ORIN_DECLARE_CALL_COUNT(Result, Name, Parameters, Arguments) std::uint64_t Name = 0;
ORIN_LIBRARY_COUNTED(ORIN_DECLARE_CALL_COUNT)
#undef ORIN_DECLARE_CALL_COUNT
}  // namespace orin::bench::library_calls

// Exported (the target sets ENABLE_EXPORTS) so that modules bind to these.
#define ORIN_DEFINE_COUNTING_FUNCTION(Result, Name, Parameters, Arguments) \
    extern "C" __attribute__((visibility("default"))) Result GLAPIENTRY Name Parameters {      \
        static const auto next = nextDefinition<decltype(&Name)>(#Name);                        \
        ++orin::bench::library_calls::Name;                                                     \
        return next Arguments;                                                                  \
    }
// Each generated function resolves `next` in a function-local static, so dlsym runs only on that
// function's first call. decltype(&Name) gives the function's own GLAPIENTRY signature. `return
// next Arguments` also compiles for the functions returning void.
ORIN_LIBRARY_COUNTED(ORIN_DEFINE_COUNTING_FUNCTION)
#undef ORIN_DEFINE_COUNTING_FUNCTION

namespace orin::bench {
namespace {

// Pointer is a reference to a GLEW pointer variable such as __glewUseProgram. Each variable
// therefore yields its own instantiation, with its own `original` and `calls`. Only the
// function-pointer specialization below is defined.
template <auto& Pointer, typename Function = std::remove_reference_t<decltype(Pointer)>>
struct GlewTrampoline;

template <auto& Pointer, typename Result, typename... Arguments>
struct GlewTrampoline<Pointer, Result(GLAPIENTRY*)(Arguments...)> {
    // Filled by hook() with GLEW's loaded address; forward() calls through it.
    static inline Result(GLAPIENTRY* original)(Arguments...) = nullptr;
    // The counter that snapshot() reads through CountedEntryPoint::calls.
    static inline std::uint64_t calls = 0;

    // Its signature matches the GLEW pointer type exactly, which is what lets hook() store its
    // address in that pointer.
    static Result GLAPIENTRY forward(Arguments... arguments) {
        ++calls;
        return original(arguments...);
    }
    static void hook() {
        // Null: GLEW did not load it, so nobody can call it either.
        if (Pointer == nullptr || Pointer == &forward) return;
        // The original must be saved before the pointer is overwritten.
        original = Pointer;
        Pointer = &forward;
    }
};

// One row of the table. `calls` points at either a trampoline's counter or a library_calls
// counter.
struct CountedEntryPoint {
    std::string name;
    bool throughGlew;
    const std::uint64_t* calls;
    // Null for library functions, which hookGlewPointers() uses to skip them.
    void (*hookGlewPointer)();  // GLEW pointers only
    // Always true for GLEW rows. For library rows, this is decided once, when the table is built.
    bool bound;  // library functions: the loader resolves the name to ours
};

// The loader resolves a module's imports through the global scope, where
// this executable comes first; if the name there is not ours, it is not
// counted.
bool loaderBindsTo(const char* name, void* ours) { return dlsym(RTLD_DEFAULT, name) == ours; }

// The push order here fixes the index of every count and name. GLEW rows get the "gl" prefix;
// `__glew##Name` names GLEW's pointer variable. Library rows test, by global lookup, whether the
// name resolves to this executable's function.
std::vector<CountedEntryPoint> makeEntryPoints() {
    std::vector<CountedEntryPoint> entries;
#define ORIN_GLEW_ENTRY(Name)                                                                                   \
    entries.push_back({"gl" #Name, true, &GlewTrampoline<__glew##Name>::calls, &GlewTrampoline<__glew##Name>::hook, \
                       true});
    ORIN_GLEW_COUNTED(ORIN_GLEW_ENTRY)
#undef ORIN_GLEW_ENTRY
#define ORIN_LIBRARY_ENTRY(Result, Name, Parameters, Arguments)                              \
    entries.push_back({#Name, false, &library_calls::Name, nullptr,                             \
                       loaderBindsTo(#Name, reinterpret_cast<void*>(&::Name))});
    ORIN_LIBRARY_COUNTED(ORIN_LIBRARY_ENTRY)
#undef ORIN_LIBRARY_ENTRY
    return entries;
}

const std::vector<CountedEntryPoint>& entryPoints() {
    // Built on first use, so a library row's `bound` reflects symbol resolution at that moment.
    static const std::vector<CountedEntryPoint> entries = makeEntryPoints();
    return entries;
}

}  // namespace

// Runs every GLEW trampoline's hook; hook() leaves null and already-hooked pointers alone, so
// calling this repeatedly is harmless.
void GLCallCounter::hookGlewPointers() {
    for (const CountedEntryPoint& entry : entryPoints())
        if (entry.hookGlewPointer) entry.hookGlewPointer();
}

// resize allocates only while `counts` is smaller than the table, so a caller reusing one vector
// pays just once. The values are plain reads of counters that other code keeps incrementing.
void GLCallCounter::snapshot(std::vector<std::uint64_t>& counts) {
    const std::vector<CountedEntryPoint>& entries = entryPoints();
    counts.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) counts[i] = *entries[i].calls;
}

// Built once from the table, so it stays in the same order as snapshot().
const std::vector<std::string>& GLCallCounter::entryPointNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const CountedEntryPoint& entry : entryPoints()) list.push_back(entry.name);
        return list;
    }();
    return names;
}

// Both the name and the route must match. A listed GLEW name returns true even if GLEW never
// loaded that pointer; an unlisted name returns false.
bool GLCallCounter::isCounted(const std::string& name, bool throughGlew) {
    for (const CountedEntryPoint& entry : entryPoints())
        if (entry.name == name && entry.throughGlew == throughGlew) return entry.bound;
    return false;
}

// Counts every listed GLEW pointer, whether or not it was hooked.
std::size_t GLCallCounter::glewPointerCount() {
    std::size_t count = 0;
    for (const CountedEntryPoint& entry : entryPoints()) count += entry.throughGlew ? 1 : 0;
    return count;
}

// Counts only library functions whose name the loader resolves to this executable.
std::size_t GLCallCounter::libraryFunctionCount() {
    std::size_t count = 0;
    for (const CountedEntryPoint& entry : entryPoints()) count += !entry.throughGlew && entry.bound ? 1 : 0;
    return count;
}

}  // namespace orin::bench
