// The signalled run: the program's last write steps pass through seccomp user notification,
// answered by the test, which sends the signal while the chosen call waits.
#include "support/mvSignalledRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <chrono>
#include <thread>

#include "platform/mvMessageQueue.h"
#include "support/mvEndingSignals.h"

namespace {

#if defined(__x86_64__)
constexpr uint32_t NATIVE_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t NATIVE_ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t NATIVE_ARCH = 0;
#endif

// Installs the filter that holds fallocate, ftruncate and fsync for the test; the listener's
// descriptor, or -1. A held call waits for the answer without being cut by a signal that does
// not kill, as a real sync is (WAIT_KILLABLE_RECV, Linux 6.0): without that, the test's own
// signal would fail the call, which no real write meets, so the system cannot hold calls then.
int holdWriteCalls() {
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ftruncate, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    if (NATIVE_ARCH == 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return int(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                       SECCOMP_FILTER_FLAG_NEW_LISTENER | SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV, &program));
}

// A message of one byte with room for one descriptor, as the child sends it and the parent
// receives it; it points into itself, so it stays where it was made.
struct DescriptorMessage {
    char mark = 0;
    iovec part{&mark, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};

    DescriptorMessage() {
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

bool sendDescriptor(int channel, int fd) {
    DescriptorMessage sent;
    msghdr& message = sent.message;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return sendmsg(channel, &message, 0) == 1;
}

// The descriptor the child sends; -1 when it sends none (its end closed).
int receiveDescriptor(int channel) {
    DescriptorMessage received;
    msghdr& message = received.message;
    if (recvmsg(channel, &message, MSG_CMSG_CLOEXEC) != 1) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

std::string linkTarget(const std::string& link) {
    char target[4096];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

struct mvThread {
    pid_t id;
    std::string name;
};

// The threads of process but writer that leave signal unblocked.
std::vector<mvThread> threadsTaking(pid_t process, pid_t writer, int signal) {
    std::vector<mvThread> found;
    const std::string tasks = "/proc/" + std::to_string(process) + "/task/";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return found;
    while (const dirent* entry = readdir(dir)) {
        const pid_t id = std::atoi(entry->d_name);
        if (id <= 0 || id == writer) continue;
        std::ifstream status(tasks + entry->d_name + "/status");
        std::string name;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.rfind("SigBlk:", 0) != 0) continue;
            const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
            if (((blocked >> (signal - 1)) & 1) == 0) found.push_back({id, name});
        }
    }
    closedir(dir);
    return found;
}

// Whether thread is gone, ending, or asleep where a signal would wake it: a thread the system
// gave a signal to is none of these until it has acted on it (ended the process, or run into a
// handler that waits).
bool settled(pid_t process, pid_t thread) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    const char state = name != std::string::npos && name + 2 < line.size() ? line[name + 2] : 'X';
    return state == 'S' || state == 'Z' || state == 'X';
}

}  // namespace

bool canHoldSystemCalls() {
    static const bool can = [] {
        const pid_t child = fork();
        if (child == 0) _exit(holdWriteCalls() >= 0 ? 0 : 1);
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return can;
}

mvSignalledRun runSignalledAt(const std::vector<std::string>& argv, int signal,
                              const std::function<bool(const mvWriteCall&)>& ready) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The sanitizers' own handlers of faults would catch SIGSEGV, SIGBUS and SIGFPE first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options =
        std::string(sanitizer ? sanitizer : "") + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
    return runSignalledAt(
        [&] {
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            execv(args[0], args.data());
            return 127;
        },
        signal, ready);
}

mvSignalledRun runSignalledAt(const std::function<int()>& body, int signal,
                              const std::function<bool(const mvWriteCall&)>& ready) {
    mvSignalledRun run;
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return run;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return run;
    }
    if (child == 0) {
        close(channel[0]);
        mvSignalTesting::defaultSignals();
        mvSignalTesting::dumpNoCore();
        const int listener = holdWriteCalls();
        if (listener < 0 || !sendDescriptor(channel[1], listener)) _exit(125);
        close(listener);
        close(channel[1]);
        _exit(body());
    }
    close(channel[1]);
    const int listener = receiveDescriptor(channel[0]);
    close(channel[0]);
    const int exited = int(syscall(SYS_pidfd_open, child, 0));
    if (listener < 0 || exited < 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        if (listener >= 0) close(listener);
        if (exited >= 0) close(exited);
        return run;
    }
    for (;;) {
        pollfd watched[2] = {{listener, POLLIN, 0}, {exited, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if ((watched[0].revents & POLLIN) == 0) {
            // The program is gone (its descriptor says so), or nothing is left to hold.
            if (watched[1].revents != 0 || watched[0].revents != 0) break;
            continue;
        }
        seccomp_notif request{};
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
            if (errno == ENOENT || errno == EINTR) continue;  // the caller died meanwhile
            break;
        }
        const mvWriteCall::Kind kind = request.data.nr == __NR_fallocate   ? mvWriteCall::Fallocate
                                       : request.data.nr == __NR_ftruncate ? mvWriteCall::Ftruncate
                                                                           : mvWriteCall::Fsync;
        const std::string thread = "/proc/" + std::to_string(request.pid);
        const mvWriteCall call{kind, linkTarget(thread + "/fd/" + std::to_string(int(request.data.args[0])))};
        if (!run.sent && ready(call)) {
            const std::vector<mvThread> takers = threadsTaking(child, pid_t(request.pid), signal);
            for (const mvThread& thread : takers) run.takers.push_back(thread.name);
            run.sent = kill(child, signal) == 0;
            // The held call goes on once the thread the system gave the signal to has acted on it:
            // the process is gone, or the thread waits.
            constexpr timespec PAUSE{0, 200000};
            pollfd end{exited, POLLIN, 0};
            const auto allSettled = [&] {
                return std::all_of(takers.begin(), takers.end(),
                                   [&](const mvThread& taker) { return settled(child, taker.id); });
            };
            while (run.sent && poll(&end, 1, 0) == 0 && !allSettled()) nanosleep(&PAUSE, nullptr);
        }
        seccomp_notif_resp answer{};
        answer.id = request.id;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
    close(listener);
    close(exited);
    int status = 0;
    if (waitpid(child, &status, 0) == child) run.status = status;
    return run;
}

void startSignalTaker(int firstQuit) {
    if (firstQuit != 0) {
        installQuitSignalHandlers();
        raise(firstQuit);
        // Signals within a second of the first are the same request: the one sent comes later.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    std::atomic<bool> running{false};
    std::thread([&running] {
        running = true;
        for (;;) pause();
    }).detach();
    while (!running) sched_yield();
}
