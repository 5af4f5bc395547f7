/*
 * Replaces the global operator new and delete forms with exported versions, so that modules
 * binding to these symbols allocate through them. Every new form takes memory from malloc or
 * posix_memalign, and every delete form hands it to free. While counting is on, each new
 * increments a shared counter. The first kRecordedCallers allocations also store their return
 * address. start() and stop() bracket the region to measure, and calls() and callers() read it
 * afterwards. isCounted() checks, by mangled name, whether global lookup resolves a symbol to
 * these replacements.
 */
#include "bench/HeapAllocationCounter.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace orin::bench {
namespace {

// Constant-initialised, so they work for allocations made before main.
std::atomic<bool> counting{false};
// Counts every allocation while counting is on, including those beyond what recordedCallers can
// hold.
std::atomic<std::uint64_t> callCount{0};
// Slot i holds the caller of allocation i, for the first kRecordedCallers allocations only.
std::array<std::atomic<const void*>, HeapAllocationCounter::kRecordedCallers> recordedCallers{};

// fetch_add gives every allocation a distinct index, even across threads. Indices past the array
// are counted but not recorded.
void count(const void* caller) {
    if (!counting.load(std::memory_order_relaxed)) return;
    const std::uint64_t index = callCount.fetch_add(1, std::memory_order_relaxed);
    if (index < recordedCallers.size()) recordedCallers[index].store(caller, std::memory_order_relaxed);
}

// What the standard asks of operator new: never null, retry through the
// new-handler, bad_alloc when there is none.
void* allocate(std::size_t size) {
    // malloc(0) may return null, which operator new must not do, so a zero size asks for one byte.
    if (size == 0) size = 1;
    while (true) {
        if (void* memory = std::malloc(size)) return memory;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        // The handler may free memory; the loop then tries again.
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (size == 0) size = 1;
    // posix_memalign wants at least pointer alignment; align_val_t is a power of two.
    std::size_t bytes = static_cast<std::size_t>(alignment);
    // For example, an alignment of 4 is raised to 8 where pointers are 8 bytes.
    if (bytes < sizeof(void*)) bytes = sizeof(void*);
    while (true) {
        void* memory = nullptr;
        // posix_memalign reports success with 0 and leaves `memory` unset on failure.
        if (posix_memalign(&memory, bytes, size) == 0) return memory;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

// The nothrow forms reuse the throwing path and turn any exception, from bad_alloc or from a
// new-handler, into null.
template <typename Allocate>
void* allocateOrNull(Allocate allocate) noexcept {
    try {
        return allocate();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace
}  // namespace orin::bench

// The replacements. Each records its own return address: the caller.
#define ORIN_EXPORTED __attribute__((visibility("default")))
#define ORIN_CALLER __builtin_return_address(0)
using orin::bench::allocate;
using orin::bench::allocateAligned;
using orin::bench::allocateOrNull;
using orin::bench::count;

// The call is counted before allocating, so an allocation that then throws is still counted.
ORIN_EXPORTED void* operator new(std::size_t size) {
    count(ORIN_CALLER);
    return allocate(size);
}
ORIN_EXPORTED void* operator new[](std::size_t size) {
    count(ORIN_CALLER);
    return allocate(size);
}
ORIN_EXPORTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    count(ORIN_CALLER);
    return allocateOrNull([&] { return allocate(size); });
}
ORIN_EXPORTED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    count(ORIN_CALLER);
    return allocateOrNull([&] { return allocate(size); });
}
ORIN_EXPORTED void* operator new(std::size_t size, std::align_val_t alignment) {
    count(ORIN_CALLER);
    return allocateAligned(size, alignment);
}
ORIN_EXPORTED void* operator new[](std::size_t size, std::align_val_t alignment) {
    count(ORIN_CALLER);
    return allocateAligned(size, alignment);
}
ORIN_EXPORTED void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    count(ORIN_CALLER);
    return allocateOrNull([&] { return allocateAligned(size, alignment); });
}
ORIN_EXPORTED void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    count(ORIN_CALLER);
    return allocateOrNull([&] { return allocateAligned(size, alignment); });
}

// Every form frees with free: the memory came from malloc or posix_memalign, and free releases
// both. The sizes and alignments given are not needed, and deallocations are never counted.
ORIN_EXPORTED void operator delete(void* memory) noexcept { std::free(memory); }
ORIN_EXPORTED void operator delete[](void* memory) noexcept { std::free(memory); }
ORIN_EXPORTED void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
ORIN_EXPORTED void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
ORIN_EXPORTED void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
ORIN_EXPORTED void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
ORIN_EXPORTED void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
ORIN_EXPORTED void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
ORIN_EXPORTED void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
ORIN_EXPORTED void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
ORIN_EXPORTED void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
ORIN_EXPORTED void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

#undef ORIN_CALLER
#undef ORIN_EXPORTED

namespace orin::bench {
namespace {

struct AllocationFunction {
    const char* symbol;  // Itanium-mangled name, as modules import it
    void* ours;
};

// The static_casts choose one overload out of each operator new set. The symbols are the Itanium
// manglings with std::size_t as unsigned long ("m").
const std::array<AllocationFunction, 8>& allocationFunctions() {
    using Plain = void* (*)(std::size_t);
    using NoThrow = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
    using Aligned = void* (*)(std::size_t, std::align_val_t);
    using AlignedNoThrow = void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&) noexcept;
    static const std::array<AllocationFunction, 8> functions = {{
        {"_Znwm", reinterpret_cast<void*>(static_cast<Plain>(&::operator new))},
        {"_Znam", reinterpret_cast<void*>(static_cast<Plain>(&::operator new[]))},
        {"_ZnwmRKSt9nothrow_t", reinterpret_cast<void*>(static_cast<NoThrow>(&::operator new))},
        {"_ZnamRKSt9nothrow_t", reinterpret_cast<void*>(static_cast<NoThrow>(&::operator new[]))},
        {"_ZnwmSt11align_val_t", reinterpret_cast<void*>(static_cast<Aligned>(&::operator new))},
        {"_ZnamSt11align_val_t", reinterpret_cast<void*>(static_cast<Aligned>(&::operator new[]))},
        {"_ZnwmSt11align_val_tRKSt9nothrow_t", reinterpret_cast<void*>(static_cast<AlignedNoThrow>(&::operator new))},
        {"_ZnamSt11align_val_tRKSt9nothrow_t",
         reinterpret_cast<void*>(static_cast<AlignedNoThrow>(&::operator new[]))},
    }};
    return functions;
}

}  // namespace

// Switching counting off first keeps allocations on other threads from recording while the counter
// and slots are reset. Switching it back on comes last.
void HeapAllocationCounter::start() {
    counting.store(false);
    callCount.store(0);
    for (auto& caller : recordedCallers) caller.store(nullptr, std::memory_order_relaxed);
    counting.store(true);
}

void HeapAllocationCounter::stop() { counting.store(false); }

// Includes allocations past the recorded callers.
std::uint64_t HeapAllocationCounter::calls() { return callCount.load(); }

std::vector<const void*> HeapAllocationCounter::callers() {
    std::vector<const void*> addresses;
    // Only the first kRecordedCallers allocations have a slot, so at most that many addresses come
    // back.
    const std::uint64_t recorded = std::min<std::uint64_t>(callCount.load(), recordedCallers.size());
    for (std::uint64_t i = 0; i < recorded; ++i) addresses.push_back(recordedCallers[i].load());
    return addresses;
}

// For a name in the table, compares what global lookup resolves it to with this file's function.
// Any other name gives false.
bool HeapAllocationCounter::isCounted(const std::string& symbol) {
    for (const AllocationFunction& function : allocationFunctions())
        if (symbol == function.symbol) return dlsym(RTLD_DEFAULT, function.symbol) == function.ours;
    return false;
}

// A prefix test, so it matches every operator new and new[] mangling, including forms absent from
// the table.
bool HeapAllocationCounter::isAllocationFunction(const std::string& symbol) {
    return symbol.rfind("_Znw", 0) == 0 || symbol.rfind("_Zna", 0) == 0;
}

std::string describeCodeAddress(const void* address) {
    Dl_info info{};
    char text[96];
    if (!address || !dladdr(address, &info) || !info.dli_fname) {
        std::snprintf(text, sizeof text, "%p", address);
        return text;
    }
    const std::string file = info.dli_fname;
    // When the path has no '/', find_last_of gives npos, and npos + 1 wraps to 0, keeping the
    // whole name.
    std::string description = file.substr(file.find_last_of('/') + 1);
    std::snprintf(text, sizeof text, "+0x%zx",
                  static_cast<std::size_t>(static_cast<const char*>(address) - static_cast<const char*>(info.dli_fbase)));
    description += text;
    if (info.dli_sname) {
        std::snprintf(text, sizeof text, "+0x%zx",
                      static_cast<std::size_t>(static_cast<const char*>(address) -
                                               static_cast<const char*>(info.dli_saddr)));
        description += std::string(" (") + info.dli_sname + text + ")";
    }
    return description;
}

}  // namespace orin::bench
