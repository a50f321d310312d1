// Signals that end a writer: the system's own list, found by trying each signal on a child.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace mvSignalTesting {

inline void doNothing(int) {}

// A child that dumps no core when a signal ends it.
inline void dumpNoCore() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0);
}

// Every signal from 1 to SIGRTMAX at its default action, nothing blocked.
inline void defaultSignals() {
    for (int signal = 1; signal <= SIGRTMAX; ++signal) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Whether signal can be caught and, at its default action, ends a process by itself.
inline bool endsAProcess(int signal) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        dumpNoCore();
        struct sigaction catcher{};
        catcher.sa_handler = doNothing;
        if (sigaction(signal, &catcher, nullptr) != 0) _exit(2);
        ::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

}  // namespace mvSignalTesting

// The signals that a handler can catch and whose default action ends the process (terminates it
// or dumps its core), by trying each one from 1 to SIGRTMAX: the real-time signals are among them.
inline const std::vector<int>& signalsThatEndAProcess() {
    static const std::vector<int> found = [] {
        std::vector<int> signals;
        for (int signal = 1; signal <= SIGRTMAX; ++signal) {
            if (mvSignalTesting::endsAProcess(signal)) signals.push_back(signal);
        }
        return signals;
    }();
    return found;
}

// The signal's name: "SIGTERM", "SIGRTMIN+3".
inline std::string signalName(int signal) {
    if (signal >= SIGRTMIN) return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : std::to_string(signal);
}

// Whether folder holds a temporary file of a whole-file write (a name ending in ".tmp").
inline bool holdsTemporaryFile(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        found = found || (length > 4 && std::strcmp(entry->d_name + length - 4, ".tmp") == 0);
    }
    closedir(dir);
    return found;
}
