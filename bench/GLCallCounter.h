// Counts the GL calls made in this process, without LD_PRELOAD or a tracing
// tool. A module reaches GL in two ways, and each is counted its own way:
//
//  - Entry points GLEW loads (GL 1.2 and later): the module calls through
//    pointers that live in libGLEW.so (__glewUseProgram, ...), shared by
//    the host and every module. hookGlewPointers() swaps each for a
//    trampoline that counts and calls the original.
//  - GL 1.1 functions linked straight from libGL (glBindTexture,
//    glDrawArrays, ...): this program defines and exports functions of the
//    same names. The dynamic loader binds later-loaded modules to the
//    executable's definitions ahead of libGL's; each counts and forwards.
//
// Only the entry points listed in GLCallCounter.cpp are counted:
// isCounted() tells which, so a report can name the ones that are not.
//
// An executable takes this file as an object (the orin_gl_call_counter
// OBJECT library) and sets ENABLE_EXPORTS: nothing in it calls the counting
// functions, so they must be linked whatever it references, and exported
// for the loader to see them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orin::bench {

class GLCallCounter {
public:
    // glewInit (each module runs it when first instantiated) reloads the
    // pointers, so call this after every INSTANTIATE_GL. Pointers already
    // hooked stay as they are.
    static void hookGlewPointers();

    // Calls counted so far into `counts`, one number per counted entry
    // point in the order of entryPointNames(). Allocates only on first use,
    // so it is cheap enough to take next to a timed region.
    static void snapshot(std::vector<std::uint64_t>& counts);
    static const std::vector<std::string>& entryPointNames();

    // Whether calls to `name` ("glUseProgram") are counted when made
    // through GLEW's pointer (`throughGlew`) or by direct linking.
    static bool isCounted(const std::string& name, bool throughGlew);

    // How many entry points each route covers, for the report.
    static std::size_t glewPointerCount();
    static std::size_t libraryFunctionCount();
};

}  // namespace orin::bench
