// Command-line answers every data tool gives alike.
#include "tools/mvToolCommandLine.h"

#include <cstdio>
#include <string>

namespace {

// `<name>: <message>` and the usage on standard error; EXIT_BAD_ARGUMENTS.
int refuseArguments(std::string_view name, std::string_view message, std::string_view usage) {
    std::fprintf(stderr, "%.*s: %.*s\n", int(name.size()), name.data(), int(message.size()), message.data());
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return EXIT_BAD_ARGUMENTS;
}

} // namespace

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
