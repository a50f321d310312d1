// Runs the engine (MV_ENGINE) as a process of its own and interrupts it once it is busy: for
// tests that a signal ends a run normally, whatever the run is doing.
#pragma once

#include <string>
#include <vector>

struct mvInterruptedEngine {
    bool busy = false;   // standard output showed the marker
    bool ended = false;  // the run ended within a minute of the signal
    int status = -1;     // its wait status
};

// Starts the engine with args (its output in stdout.txt and stderr.txt of the working
// directory), waits until stdout.txt holds `marker`, sends SIGINT 0.3 s later and waits for the
// end; a run that goes on for a minute after the signal is killed. The waits end on their
// event: their lengths only guard against a hang.
mvInterruptedEngine interruptEngineWhenBusy(const std::vector<std::string>& args,
                                            const std::string& marker);
