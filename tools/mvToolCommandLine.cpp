// Switches every data tool answers alike.
#include "tools/mvToolCommandLine.h"

#include <algorithm>
#include <cstdio>

std::optional<int> answerSwitches(int argc, const char* const* argv, std::string_view name, std::string_view usage,
                                  std::initializer_list<std::string_view> ownSwitches) {
    // As the engine: an unknown switch is refused whatever else the line holds.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with('-') && arg != "--help" && std::ranges::find(ownSwitches, arg) == ownSwitches.end()) {
            std::fprintf(stderr, "%.*s: unknown switch \"%s\"\n", int(name.size()), name.data(), argv[i]);
            return refuseArguments(usage);
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return 0;
        }
    }
    return std::nullopt;
}

int refuseArguments(std::string_view usage) {
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return EXIT_TOOL_USAGE;
}
