// Parts of a test run as a plain user, where the user's rights decide what happens: a forked
// child that is nobody (uid and gid 65534) when the tests run as root, as they do in CI.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

constexpr uid_t MV_NOBODY = 65534;

// The user a test writes as where rights matter: nobody under root, else the test's own user.
inline uid_t plainUser() { return geteuid() == 0 ? MV_NOBODY : geteuid(); }

// Whether the test may give files to users other than plainUser() (it runs as root).
inline bool canGiveFilesAway() { return geteuid() == 0; }

// Runs body in a forked child as user (root or plainUser()), with body's result as the exit
// code; the child's wait status (exit code 126 when it could not become user), or -1 when no
// child could be made.
inline int runAs(uid_t user, const std::function<int()>& body) {
    if (user != geteuid() && geteuid() != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const bool become = user == geteuid() ||
                            (setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0);
        _exit(become ? body() : 126);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child ? status : -1;
}
