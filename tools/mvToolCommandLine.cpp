// Command-line answers every data tool gives alike.
#include "tools/mvToolCommandLine.h"

#include <cstdio>
#include <new>
#include <string>

#include "platform/mvMemoryReserve.h"

namespace {

// `<name>: <message>` and the usage on standard error; EXIT_BAD_ARGUMENTS.
int refuseArguments(std::string_view name, std::string_view message, std::string_view usage) {
    std::fprintf(stderr, "%.*s: %.*s\n", int(name.size()), name.data(), int(message.size()), message.data());
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return EXIT_BAD_ARGUMENTS;
}

constexpr size_t TOOL_RESERVE_BYTES = 1024 * 1024;

void refuseAllocation() {
    throwOutOfMemory();
}

} // namespace

void throwOutOfMemory() {
    releaseMemoryReserve();
    throw std::bad_alloc();
}

int runTool(const char* name, int (*body)(int, char**), int argc, char** argv) {
    endUncaughtOutOfMemoryWith(name);
    // Room held for the failure (mapped, never written: address space only). An allocation the
    // system refuses gives it back and fails at once, so the failure's exception has room to be
    // made. Without that room at the start the tool has run out already.
    if (takeMemoryReserve(TOOL_RESERVE_BYTES)) {
        std::set_new_handler(refuseAllocation);
        try {
            return body(argc, argv);
        } catch (const std::bad_alloc&) {
            // What the body held is freed by now.
        }
    }
    // The message needs no memory.
    std::fprintf(stderr, "%s: %s\n", name, MSG_OUT_OF_MEMORY);
    return EXIT_OUT_OF_MEMORY;
}

std::optional<int> readToolCommandLine(mvCommandLine& table, int argc, const char* const* argv, std::string_view name,
                                       std::string_view usage) {
    table.addAnswer("--help");
    std::string error;
    switch (table.read(argc, argv, error)) {
    case mvCommandLineVerdict::Go:
        return std::nullopt;
    case mvCommandLineVerdict::Answer:
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    case mvCommandLineVerdict::Malformed:
        return refuseArguments(name, error, usage);
    case mvCommandLineVerdict::Unusable:
        std::fprintf(stderr, "%.*s: %s\n", int(name.size()), name.data(), error.c_str());
        return 1;
    }
    return 1;
}
