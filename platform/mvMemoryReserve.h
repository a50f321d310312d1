// Ending a run that ran out of memory: a block of address space held from the start and given
// back when the system refuses an allocation, so that the report and the normal shutdown (the
// scripts' destructor blocks and their saves) have room to run, and the engine's own message
// for it, also where nothing catches the failure.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

// The engine's message for a run that the system refused more memory.
inline constexpr const char* MSG_OUT_OF_MEMORY = "Out of memory: the system refuses more, and the run ends";

// The exit code of a process that ran out of memory.
inline constexpr int EXIT_OUT_OF_MEMORY = 2;

// Makes an out-of-memory failure that nothing catches (one thrown through a destructor, a
// function that throws nothing, or a handler of the failure itself) end the process with
// "<prefix>: " and MSG_OUT_OF_MEMORY on standard error and EXIT_OUT_OF_MEMORY, in place of the
// runtime's abort. prefix must outlive the process (a literal).
void endUncaughtOutOfMemoryWith(const char* prefix);

// Takes the engine's reserve (once), and ends an out-of-memory failure that nothing catches with
// endUncaughtOutOfMemoryWith("Error"). The program entry calls it first.
void holdMemoryReserve();

// Takes a reserve of bytes of address space when none is held; false when the system refuses
// it. A program that holds one makes room with releaseMemoryReserve when the system refuses
// memory: even the failure's exception needs some, and the runtime's own emergency room may be
// missing under a tight limit.
bool takeMemoryReserve(size_t bytes);
// Gives the reserve back, once.
void releaseMemoryReserve();

// What a run reports for an exception that ended a frame or the start-up: for running out of
// memory MSG_OUT_OF_MEMORY, with the reserve given back first (once) so that the report's
// handlers and the shutdown that follows have room; else the exception's own text.
std::string reportedFailure(const std::exception& error);
