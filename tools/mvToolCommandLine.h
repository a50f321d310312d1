// The command line of the data tools, answered as the engine answers its own: "--help" prints
// the usage on standard output and ends the tool (exit code 0); an argument that starts with "-"
// and is none of the tool's own switches is refused with the usage on standard error (exit code
// 64, the engine's code for a refused command line). Every other argument is the tool's to read.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Exit code of a tool whose command line it cannot take.
constexpr int EXIT_TOOL_USAGE = 64;

// The switches of argv[1..]: the exit code to end with at once (an unknown switch anywhere:
// EXIT_TOOL_USAGE, after `<name>: unknown switch "<arg>"`; else "--help" anywhere: 0), or nothing
// when the tool goes on to read its arguments. ownSwitches are the tool's own, left to it.
std::optional<int> answerSwitches(int argc, const char* const* argv, std::string_view name, std::string_view usage,
                                  std::initializer_list<std::string_view> ownSwitches = {});

// The usage on standard error; EXIT_TOOL_USAGE, for arguments the tool cannot take.
int refuseArguments(std::string_view usage);
