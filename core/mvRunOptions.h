// The engine's own command-line switches beside "-i": --headless, --frames N, --step S,
// --screenshot FILE, --input FILE, --help, --version.
#pragma once

#include <string>

#include "core/mvFrameLoop.h"

struct mvRunOptions {
    bool headless = false;
    mvFrameLoopSettings loop;
    std::string screenshot;  // PNG file for the last frame shown; empty = none
    std::string input;       // replayed input file (core/mvInputReplay.h); empty = none
    bool help = false;       // print the switches and end
    bool version = false;    // print the version and end
};

// Exit code of a run refused for its command line.
constexpr int EXIT_BAD_SWITCH = 64;

// Reads the switches from argv[1..]; arguments that do not start with "-" are left to the
// scripts ("-i" and the name after it included). On an unknown or malformed switch returns false
// with the message in error.
bool parseRunOptions(int argc, const char* const* argv, mvRunOptions& options, std::string& error);

// The usage line and every switch with one line each, ending in a line break.
std::string runOptionsHelp();
