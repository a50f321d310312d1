// The message queue of the engine's one thread: messages posted by the engine or injected by
// tests come first, then those translated from SDL's event queue.
#pragma once

#include <cstdint>

#include "platform/mvWindowMessage.h"

// Appends a message behind the other posted ones; tests inject input this way.
void postMessage(const mvWindowMessage& message);
// Posts WM_QUIT with the exit code in wParam.
void postQuitMessage(int32_t exitCode);

// Asks every pump to report WM_QUIT from now on and wakes sleepMs. Safe in a signal handler.
void requestQuit();
bool quitRequested();
// requestQuit, and asks running script evaluation to stop (the program entry halts it) until
// clearInterrupt. Safe in a signal handler: what SIGINT and SIGTERM call.
void requestInterrupt();
bool interruptRequested();
void clearInterrupt();
// Makes the first SIGINT or SIGTERM call requestInterrupt; those within a second of it are the
// same request, and one that comes later ends the process at once (killed by that signal),
// whatever the run is doing, its shutdown included.
void installQuitSignalHandlers();

// Takes the next message without waiting; false when none is pending.
bool peekMessage(mvWindowMessage& message);
// Waits for the next message and gives true. Headless runs never wait, since no input can come:
// false at once when none is pending. Without SDL video only posted messages and quit requests
// come.
bool waitMessage(mvWindowMessage& message);

// Drops every pending and posted message and withdraws a quit request and an interrupt; the
// next signal counts as the first again.
void clearMessages();
