// The engine's command line: -i FILE, --headless, --frames N, --step S, --screenshot FILE,
// --input FILE, --help, --version, each at most once with its value. Nothing else is taken.
#pragma once

#include <string>

#include "core/mvFrameLoop.h"

// The start script of a run without "-i".
inline constexpr const char* DEFAULT_START_SCRIPT = "init.script";

struct mvRunOptions {
    std::string startScript; // the name after "-i" as given; empty = none (DEFAULT_START_SCRIPT)
    bool headless = false;
    mvFrameLoopSettings loop;
    std::string screenshot;  // PNG file for the last frame shown; empty = none
    std::string input;       // replayed input file (core/mvInputReplay.h); empty = none
    bool help = false;       // print the switches and end
    bool version = false;    // print the version and end
};

// Reads argv[1..] through the engine's table (core/mvCommandLine.h). On an argument it does not
// take (an unknown switch, a plain word, a value out of its range, a switch given twice with a
// value, "-i" without a name) returns false with the message in error; the run then ends with
// EXIT_BAD_ARGUMENTS.
bool parseRunOptions(int argc, const char* const* argv, mvRunOptions& options, std::string& error);

// The usage line and every switch with one line each, ending in a line break.
std::string runOptionsHelp();
