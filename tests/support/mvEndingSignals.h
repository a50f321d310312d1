// Signals that end a writer: the system's own list, found by trying each signal on a child, and
// a way to send one to a program at the moment it has a temporary file open.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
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

// Runs the program argv (argv[0] a path) with every signal at its default action and no core
// dumps, and sends it signal at the first system call it makes once ready() holds (a temporary
// file is there, say), so the signal comes before its next system call. The program is traced
// until then. Its wait status, or -1 when it could not be run or traced.
inline int runSignalledWhen(const std::vector<std::string>& argv, int signal, const std::function<bool()>& ready) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The sanitizers' own handlers of faults would catch SIGSEGV, SIGBUS and SIGFPE first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer ? sanitizer : "") + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        mvSignalTesting::defaultSignals();
        mvSignalTesting::dumpNoCore();
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
        raise(SIGSTOP);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, child, nullptr,
               PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    bool sent = false;
    int pass = 0;  // the signal to hand on as the child goes on
    for (;;) {
        ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(intptr_t(pass)));
        if (waitpid(child, &status, 0) != child) return -1;
        if (WIFEXITED(status) || WIFSIGNALED(status)) return status;
        pass = 0;
        const int stop = WSTOPSIG(status);
        if (stop == (SIGTRAP | 0x80)) {
            // A system call: the signal comes as it returns.
            if (!sent && ready()) {
                sent = syscall(SYS_tgkill, child, child, signal) == 0;
            }
        } else if (stop == SIGTRAP && (status >> 16) != 0) {
            // An event (the exec): nothing to hand on.
        } else if (sent && stop == signal) {
            // The signal reaches the program untraced, as it would without the test.
            ptrace(PTRACE_DETACH, child, nullptr, reinterpret_cast<void*>(intptr_t(signal)));
            return waitpid(child, &status, 0) == child ? status : -1;
        } else {
            pass = stop;
        }
    }
}
