// Runs a program and sends it a signal at a chosen moment of a whole-file write: the first
// system call of a write's last steps (taking room, cutting, syncing) that the caller picks.
// The program runs at full speed: the system holds only those calls for the test to look at,
// so neither its speed nor the machine's load decides where the signal comes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A system call that a whole-file write makes once its bytes are in (or its room is taken): the
// file its descriptor names (links resolved, as the system shows it), and which call.
struct mvWriteCall {
    enum Kind { Fallocate, Ftruncate, Fsync };
    Kind kind;
    std::string file;
};

struct mvSignalledRun {
    int status = -1;  // the wait status; -1 when the program could not be run
    bool sent = false;  // the moment came and the signal went to the program
    // Names of the program's threads other than the writing one that did not block the signal
    // as it was sent: the ones the system could give it to.
    std::vector<std::string> takers;
};

// Whether this system lets a test hold a program's system calls as a slow disk would (seccomp
// user notification whose held calls only a kill cuts: Linux 6.0 and later).
bool canHoldSystemCalls();

// Runs argv (argv[0] a path) with every signal at its default action, nothing blocked and no
// core dumps, to its end, and sends signal to the whole process, as kill does, while the first
// call for which ready is true is held: the call goes on after the signal was sent.
mvSignalledRun runSignalledAt(const std::vector<std::string>& argv, int signal,
                              const std::function<bool(const mvWriteCall&)>& ready);
// The same for body, run in a forked child whose exit code is body's result.
mvSignalledRun runSignalledAt(const std::function<int()>& body, int signal,
                              const std::function<bool(const mvWriteCall&)>& ready);

// Readies a run's body for a signal sent to the whole process. With firstQuit (not 0) the
// engine's quit handlers are installed and take that signal once, more than a second before, so
// that the one sent is a later one, which ends the process. Then a thread starts that blocks no signal and idles for the rest of the process, as
// an audio library's mixer does: one the system may give the signal to.
void startSignalTaker(int firstQuit);
