// Counts calls of the global operator new and new[] (every overload:
// plain, nothrow, aligned) made in this process while counting is on, in
// this program and in the modules it loads.
//
// HeapAllocationCounter.cpp defines and exports replacements of all of
// them (with the matching deletes), built on malloc/free. A module linked
// against the shared libstdc++ imports operator new by name; the dynamic
// loader binds that import to the executable's definition ahead of
// libstdc++'s, so allocations made inside the module come here too. For
// that the executable must be linked with ENABLE_EXPORTS and take this file
// as an object (the orin_heap_allocation_counter OBJECT library), so that
// the replacements are linked whatever the executable references.
//
//   HeapAllocationCounter::start();
//   ... plugMain(FF_PROCESS_OPENGL, ...) ...
//   HeapAllocationCounter::stop();
//   EXPECT_EQ(HeapAllocationCounter::calls(), 0u);
//
// Calls from every thread count, the GL driver's threads included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orin::bench {

class HeapAllocationCounter {
public:
    // Counting from zero until stop(); start() and stop() do not allocate.
    static void start();
    static void stop();
    static std::uint64_t calls();

    // Return addresses of the first counted calls (at most
    // kRecordedCallers): where in the program or in which module each
    // allocation was made.
    static constexpr std::size_t kRecordedCallers = 64;
    static std::vector<const void*> callers();

    // Whether the loader binds `symbol` ("_Znwm") to this executable's
    // replacement, i.e. whether a module importing it is counted.
    static bool isCounted(const std::string& symbol);
    // Whether `symbol` names a global operator new or new[].
    static bool isAllocationFunction(const std::string& symbol);
};

// "Orin_Petalfall.so+0x1a2b3 (symbol+0x12)" for a code address: the file
// it lies in and its offset there, plus the nearest exported symbol if any.
std::string describeCodeAddress(const void* address);

}  // namespace orin::bench
