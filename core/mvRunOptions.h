// The engine's own command-line switches beside "-i": --headless, --frames N, --step S,
// --screenshot FILE, --input FILE.
#pragma once

#include <string>

#include "core/mvFrameLoop.h"

struct mvRunOptions {
    bool headless = false;
    mvFrameLoopSettings loop;
    std::string screenshot;  // PNG file for the last frame shown; empty = none
    std::string input;       // replayed input file (core/mvInputReplay.h); empty = none
};

// Reads the switches from argv[1..]; other arguments are left to the scripts ("-i" and the
// name after it included). On a malformed switch returns false with the message in error.
bool parseRunOptions(int argc, const char* const* argv, mvRunOptions& options, std::string& error);
