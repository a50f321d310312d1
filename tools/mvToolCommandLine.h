// The command line of the data tools, answered as the engine answers its own. Each tool declares
// its arguments in a table (core/mvCommandLine.h); "--help" prints the usage on standard output
// and ends the tool (exit code 0); an argument the table does not take (an unknown switch, a
// value out of its kind or range, one too many or too few) is refused with what is wrong and the
// usage on standard error (exit code 64, the engine's code for a refused command line); an input
// file that cannot be read with the reason (exit code 1). Nothing is written in any of these.
// A tool that runs out of memory ends with its name and the engine's message for it (exit code
// 2), and writes nothing: every output is placed whole once it is made, or not at all.
#pragma once

#include <optional>
#include <string_view>

#include "core/mvCommandLine.h"

// Runs a tool's main, body: its exit code, or EXIT_OUT_OF_MEMORY with "<name>: " and
// MSG_OUT_OF_MEMORY on standard error when the system refuses memory, caught or not.
int runTool(const char* name, int (*body)(int, char**), int argc, char** argv);
// Ends a tool's work for want of memory, where a library reports it rather than throws: the
// room held for the failure is given back and std::bad_alloc thrown.
[[noreturn]] void throwOutOfMemory();
// Reads argv[1..] through the tool's table, "--help" added: the exit code to end with at once,
// or nothing when the tool goes on with every argument read.
std::optional<int> readToolCommandLine(mvCommandLine& table, int argc, const char* const* argv, std::string_view name,
                                       std::string_view usage);
