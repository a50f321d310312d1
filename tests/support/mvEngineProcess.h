// Runs the engine (MV_ENGINE) as a process of its own: to its end, or interrupted once it is
// busy (for tests that a signal ends a run normally, whatever the run is doing).
#pragma once

#include <csignal>
#include <string>
#include <vector>

// The standard output of a headless run of the start script (2000 frames of 0.05 s at most),
// with "exit status <n>" appended unless it ended normally; stdout.txt and stderr.txt of the
// working directory keep what it wrote.
std::string runEngineHeadless(const std::string& start);

// The lines of a player's script that join, as 'Ann', the server held in `$<variable>` of the
// loaded script `serverScript`, at the port that server bound (a port another program holds moves
// a server to the next free one), record the game when `record`, and quit once the server's
// message 'done' arrives.
std::string gameClientLines(const std::string& serverScript, const std::string& variable,
                            bool record);

struct mvInterruptedEngine {
    bool busy = false;   // standard output showed the marker
    bool ended = false;  // the run ended within a minute of the signal
    int status = -1;     // its wait status
};

// Starts the engine with args (its output in stdout.txt and stderr.txt of the working
// directory), waits until stdout.txt holds `marker`, sends `signal` 0.3 s later and waits for
// the end; a run that goes on for a minute after the signal is killed. The waits end on their
// event: their lengths only guard against a hang.
mvInterruptedEngine interruptEngineWhenBusy(const std::vector<std::string>& args,
                                            const std::string& marker, int signal = SIGINT);
