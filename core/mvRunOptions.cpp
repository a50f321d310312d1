// Parsing of the engine's own command-line switches.
#include "core/mvRunOptions.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool parseFrameCount(const char* text, int64_t& frames) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, frames);
    return ec == std::errc() && ptr == end && frames > 0;
}

bool parseSeconds(const char* text, float& seconds) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, seconds);
    return ec == std::errc() && ptr == end && std::isfinite(seconds) && seconds >= 0;
}

} // namespace

bool parseRunOptions(int argc, const char* const* argv, mvRunOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "-i") == 0) {
            ++i; // the start script's name, whatever it looks like
        } else if (std::strcmp(arg, "--headless") == 0) {
            options.headless = true;
        } else if (std::strcmp(arg, "--frames") == 0) {
            if (!value || !parseFrameCount(value, options.loop.frameLimit)) {
                error = "--frames needs a whole number of frames above 0";
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--step") == 0) {
            float step = 0;
            if (!value || !parseSeconds(value, step)) {
                error = "--step needs a number of seconds, 0 or more";
                return false;
            }
            options.loop.fixedStep = step;
            ++i;
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            if (!value || !*value) {
                error = "--screenshot needs a file name";
                return false;
            }
            options.screenshot = value;
            ++i;
        } else if (std::strcmp(arg, "--input") == 0) {
            if (!value || !*value) {
                error = "--input needs a file name";
                return false;
            }
            options.input = value;
            ++i;
        } else if (std::strcmp(arg, "--help") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
        } else if (arg[0] == '-') {
            error = std::string("unknown switch \"") + arg + "\"";
            return false;
        }
    }
    return true;
}

std::string runOptionsHelp() {
    return "Usage: mvengine [-i FILE] [switches]\n"
           "  -i FILE            run FILE as the start script (default init.script)\n"
           "  --headless         no window on screen, no message boxes (print to standard output)\n"
           "  --frames N         end after N frames\n"
           "  --step S           give every frame S seconds, so runs repeat exactly\n"
           "  --screenshot FILE  write the last frame shown to the PNG file FILE\n"
           "  --input FILE       replay keyboard and mouse input from FILE\n"
           "  --help             print this list and end\n"
           "  --version          print the version and end\n";
}
