// The memory reserve and the end of a run out of memory.
#include "platform/mvMemoryReserve.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Larger than the heap's mmap threshold (configureHeap), so the block is mapped on its own and
// freeing it gives its address space back to the system. Never written: it costs no resident
// memory, only address space, which is what a limit on it (ulimit -v) counts.
constexpr size_t RESERVE_BYTES = 64 * 1024 * 1024;

void* reserve = nullptr;
std::terminate_handler runtimeTerminate = nullptr;
const char* uncaughtPrefix = "Error";

[[noreturn]] void endUncaught() {
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "%s: %s\n", uncaughtPrefix, MSG_OUT_OF_MEMORY);
            std::_Exit(EXIT_OUT_OF_MEMORY);
        } catch (...) {
        }
    }
    if (runtimeTerminate) runtimeTerminate();
    std::abort();
}

} // namespace

void endUncaughtOutOfMemoryWith(const char* prefix) {
    uncaughtPrefix = prefix;
    const std::terminate_handler previous = std::set_terminate(endUncaught);
    if (previous != endUncaught) runtimeTerminate = previous;
}

bool takeMemoryReserve(size_t bytes) {
    if (!reserve) reserve = std::malloc(bytes);
    return reserve != nullptr;
}

void releaseMemoryReserve() {
    std::free(reserve);
    reserve = nullptr;
}

void holdMemoryReserve() {
    if (reserve) return;
    takeMemoryReserve(RESERVE_BYTES);
    endUncaughtOutOfMemoryWith("Error");
}

std::string reportedFailure(const std::exception& error) {
    if (!dynamic_cast<const std::bad_alloc*>(&error)) return error.what();
    releaseMemoryReserve();
    return MSG_OUT_OF_MEMORY;
}
