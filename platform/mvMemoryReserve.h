// Ending a run that ran out of memory: a block of address space held from the start and given
// back when the system refuses an allocation, so that the report and the normal shutdown (the
// scripts' destructor blocks and their saves) have room to run, and the engine's own message
// for it, also where nothing catches the failure.
#pragma once

#include <exception>
#include <string>

// The engine's message for a run that the system refused more memory.
inline constexpr const char* MSG_OUT_OF_MEMORY = "Out of memory: the system refuses more, and the run ends";

// Takes the reserve (once), and makes an out-of-memory failure that nothing catches (one thrown
// through a destructor or by the shutdown itself) end the process with "Error: " and
// MSG_OUT_OF_MEMORY on standard error and exit code 2, in place of the runtime's abort. The
// program entry calls it first.
void holdMemoryReserve();

// What a run reports for an exception that ended a frame or the start-up: for running out of
// memory MSG_OUT_OF_MEMORY, with the reserve given back first (once) so that the report's
// handlers and the shutdown that follows have room; else the exception's own text.
std::string reportedFailure(const std::exception& error);
