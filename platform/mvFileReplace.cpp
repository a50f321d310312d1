// Whole-file writes through a file beside the target, or into the target where a rename would
// change what the file is.
#include "platform/mvFileReplace.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr const char* NOT_REGULAR = "not a regular file";
// The signals whose default action leaves the process running: ignored or stopping it. Every
// other signal ends it (terminates it or dumps its core), the real-time ones included.
constexpr int SURVIVED_SIGNALS[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};

std::string systemReason(int error) { return std::strerror(error); }

// A file descriptor closed with its owner.
class mvDescriptor {
public:
    explicit mvDescriptor(int fd) : m_fd(fd) {}
    ~mvDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    mvDescriptor(const mvDescriptor&) = delete;
    mvDescriptor& operator=(const mvDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now; false with errno set when the close reports a late write error.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// What a signal that ends the process removes first: the temporary file of the write in
// progress and the target a dangling link was given for it. Writes take turns, so there is at
// most one of each; liveFolder is -1 while there is no temporary file.
std::mutex turns;
std::atomic<int> liveFolder{-1};
char liveName[32];
std::atomic<bool> liveMade{false};
char madeName[PATH_MAX];
uint32_t temporaryCount = 0;

// Steps that no signal may cut: a write into the file itself (it has no earlier copy), and the
// making of a file that a signal must find to remove it. The writing thread blocks every signal
// for a step; endProcessBySignal, run by any other thread (the process's signals go to whichever
// thread does not block them: the audio mixer's, the GL driver's), waits until the step is done.
// Once a signal has begun to end the process no step begins, so nothing is left half done.
std::atomic<int> uncutSteps{0};
std::atomic<bool> processEnding{false};

class mvUncutStep {
public:
    mvUncutStep() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_previous);
        uncutSteps.fetch_add(1);
        m_begun = !processEnding.load();
        if (!m_begun) uncutSteps.fetch_sub(1);
    }
    ~mvUncutStep() {
        if (m_begun) uncutSteps.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
        // A signal that waited for the step ends the process now in its own thread: this one
        // goes no further, so that the run cannot end another way meanwhile.
        while (processEnding.load()) pause();
    }
    mvUncutStep(const mvUncutStep&) = delete;
    mvUncutStep& operator=(const mvUncutStep&) = delete;
    // False when the process is ending by a signal: the step does nothing then (errno EINTR),
    // and the thread waits for the end as the step closes.
    bool begun() const {
        if (!m_begun) errno = EINTR;
        return m_begun;
    }

private:
    sigset_t m_previous;
    bool m_begun = false;
};

void removeLiveTemporary() {
    const int folder = liveFolder.exchange(-1);
    if (folder >= 0) unlinkat(folder, liveName, 0);
}

void removeMadeTarget() {
    if (liveMade.exchange(false)) unlink(madeName);
}

// Keeps the name of the file open as fd, made for a dangling link, for removeMadeTarget: the
// name the system gives the open file (the link's target, links resolved). Only system calls,
// so it may run in an uncut step. Without a name (no /proc) nothing is kept.
void keepMadeTarget(int fd) {
    char link[32] = "/proc/self/fd/";
    *std::to_chars(link + std::strlen(link), link + sizeof link - 1, fd).ptr = '\0';
    const ssize_t length = readlink(link, madeName, sizeof madeName - 1);
    if (length <= 0 || size_t(length) >= sizeof madeName - 1 || madeName[0] != '/') return;
    madeName[length] = '\0';
    liveMade.store(true);
}

// While a write is under way, signals that would end the process at once go through
// endProcessBySignal, in whichever thread takes them: every signal the system has that is at
// its default action and whose default ends the process.
// Handlers others installed (the engine's quit handlers call endProcessBySignal themselves) and
// ignored signals are left alone; the system refuses a handler for what cannot be caught
// (SIGKILL) and for the C library's own signals. The signals taken are given back to their
// default when the write ends, so a handler the program installs later (as a fuzzer's timer
// does) is not mistaken for one of its own.
class mvEndingSignals {
public:
    mvEndingSignals() {
        for (int signal = 1; signal <= SIGRTMAX; ++signal) {
            struct sigaction current{};
            if (std::ranges::find(SURVIVED_SIGNALS, signal) != std::end(SURVIVED_SIGNALS) ||
                sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
                current.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction action{};
            action.sa_handler = endProcessBySignal;
            sigfillset(&action.sa_mask);
            if (sigaction(signal, &action, nullptr) == 0) m_taken.push_back(signal);
        }
    }
    ~mvEndingSignals() {
        struct sigaction standard{};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        for (const int signal : m_taken) {
            struct sigaction current{};
            if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
                current.sa_handler == endProcessBySignal) {
                sigaction(signal, &standard, nullptr);
            }
        }
    }
    mvEndingSignals(const mvEndingSignals&) = delete;
    mvEndingSignals& operator=(const mvEndingSignals&) = delete;

private:
    std::vector<int> m_taken;
};

// A name with a zero byte would name another file.
bool checkPath(const std::string& path, std::string& reason) {
    if (!path.empty() && path.find('\0') == std::string::npos) return true;
    reason = systemReason(path.empty() ? ENOENT : EINVAL);
    return false;
}

bool isLink(const std::string& path) {
    struct stat info{};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The file at path opened for writing, as the writer may open it, with its status in info; fd
// is -1 when nothing is there. The system follows symbolic links, with its own rules for links
// in shared folders, so a link leads where any other program's open leads. A dangling link gets
// its target made here when make is set (made tells). Refused (false) are what is no regular
// file (a pipe reached through /dev/stdout too) and what the writer may not write.
bool openExisting(const std::string& path, bool make, int& fd, struct stat& info, bool& made, std::string& reason) {
    fd = -1;
    made = false;
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            reason = systemReason(errno);
            return false;
        }
        if (!make || !isLink(path)) return true;  // a missing folder fails at the write
        // O_EXCL would refuse the link itself: a file put there meanwhile is written over. The
        // target is known to a signal's handler from the moment it exists, so that one that ends
        // the write removes it again.
        const mvUncutStep step;
        const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        fd = step.begun() ? ::open(path.c_str(), flags, 0666) : -1;
        made = fd >= 0;
        if (made) keepMadeTarget(fd);
    } else if (!S_ISREG(info.st_mode)) {
        // Checked before the open, which may act on a device.
        reason = S_ISDIR(info.st_mode) ? systemReason(EISDIR) : NOT_REGULAR;
        return false;
    } else {
        // O_NONBLOCK keeps a FIFO put there meanwhile from blocking the open.
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) {
        reason = systemReason(errno);
        return false;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = NOT_REGULAR;
        ::close(fd);
        fd = -1;
        return false;
    }
    return true;
}

// The name of the file info describes, which path led to through symbolic links; empty when
// the links now lead elsewhere or to no name (a file deleted while open, reached through
// /proc/self/fd), so that the write goes into the open file itself.
std::string nameReached(const std::string& path, const struct stat& info) {
    char name[PATH_MAX];
    struct stat found{};
    if (realpath(path.c_str(), name) == nullptr || stat(name, &found) != 0 || found.st_dev != info.st_dev ||
        found.st_ino != info.st_ino) {
        return {};
    }
    return name;
}

// Whether a new file renamed over the open one would be the same file to its users: it has no
// other name, and no extended attributes (ACLs, user attributes) but the security labels the
// system gives a new file. Owner and group are given to the new file where the writer may.
bool renameKeepsFile(int fd, const struct stat& info) {
    if (info.st_nlink > 1) return false;
    char names[1024];
    const ssize_t length = flistxattr(fd, names, sizeof names);
    if (length < 0) return errno == ENOTSUP;
    for (const char* name = names; name < names + length; name += std::strlen(name) + 1) {
        if (std::strncmp(name, "security.", 9) != 0) return false;
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        if (wrote == 0) {
            errno = ENOSPC;
            return false;
        }
        done += size_t(wrote);
    }
    return true;
}

// Writes bytes into the file open as fd (size bytes long) and cuts it to their length. The room
// is taken first, so a full disk or a size limit refuses before a byte changes where the file
// system can tell. No signal acts until the write is done: the file has no earlier copy to fall
// back to, and one that ended the write would leave it part old, part new.
bool writeInPlace(int fd, off_t size, std::string_view bytes, std::string& reason) {
    const off_t length = off_t(bytes.size());
    bool written = false;
    {
        const mvUncutStep step;
        const bool room =
            step.begun() && (length <= size || fallocate(fd, 0, 0, length) == 0 || errno == EOPNOTSUPP);
        written = room && writeAll(fd, bytes) && ftruncate(fd, length) == 0 && fsync(fd) == 0;
        // A target made for a dangling link is the written file now.
        if (written) liveMade.store(false);
    }
    if (!written) reason = systemReason(errno);
    return written;
}

enum class mvBeside { Written, Failed, NotHere };

// Gives the new file fd what the existing one has: owner and group (false when the writer may
// not), then the mode, since a change of owner clears the set-ID bits.
bool takeOver(int fd, const struct stat& existing) {
    struct stat created{};
    if (fstat(fd, &created) != 0) return false;
    if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
        fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        return false;
    }
    return fchmod(fd, existing.st_mode & 07777) == 0;
}

// Writes bytes to a new file in folder and renames it to name; existing is the status of the
// file there, null when there is none. NotHere when the folder takes no new file from the
// writer, the new file cannot be given the existing one's owner or the name takes no rename:
// the bytes go into the existing file then. The temporary name is short, so it fits wherever
// name does.
mvBeside writeBeside(int folder, const std::string& name, const struct stat* existing, std::string_view bytes,
                     std::string& reason) {
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        std::snprintf(liveName, sizeof liveName, ".mv-%08x-%08x.tmp", unsigned(getpid()), temporaryCount++);
        const mvUncutStep step;
        if (!step.begun()) break;
        liveFolder.store(folder);  // before the file exists, so that no signal misses it
        fd = openat(folder, liveName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) liveFolder.store(-1);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (existing && (errno == EACCES || errno == EPERM)) return mvBeside::NotHere;
        reason = systemReason(errno);
        return mvBeside::Failed;
    }
    mvDescriptor file(fd);
    if (existing && !takeOver(fd, *existing)) {
        removeLiveTemporary();
        return mvBeside::NotHere;
    }
    bool written = writeAll(fd, bytes) && fsync(fd) == 0;
    written = file.close() && written;
    if (written && renameat(folder, liveName, folder, name.c_str()) == 0) {
        liveFolder.store(-1);
        liveMade.store(false);  // a target made for a dangling link is the written file now
        return mvBeside::Written;
    }
    const int error = errno;
    removeLiveTemporary();
    // A file mounted over the name (as containers mount their settings) takes no rename.
    if (written && existing && (error == EBUSY || error == EXDEV)) return mvBeside::NotHere;
    reason = systemReason(error);
    return mvBeside::Failed;
}

}  // namespace

bool isReplaceableFile(const std::string& path, std::string& reason) {
    int fd = -1;
    struct stat info{};
    bool made = false;
    const bool replaceable = checkPath(path, reason) && openExisting(path, false, fd, info, made, reason);
    if (fd >= 0) ::close(fd);
    return replaceable;
}

bool replaceFileContent(const std::string& path, std::string_view bytes, std::string& reason) {
    if (!checkPath(path, reason)) return false;
    const std::lock_guard<std::mutex> turn(turns);
    const mvEndingSignals ending;
    int fd = -1;
    struct stat info{};
    bool made = false;
    if (!openExisting(path, true, fd, info, made, reason)) {
        liveMade.store(false);
        return false;
    }
    mvDescriptor existing(fd);
    // Where the system cannot name the file a link led to, the bytes go into the file.
    const std::string target = fd >= 0 && isLink(path) ? nameReached(path, info) : path;
    bool written = false;
    mvBeside beside = mvBeside::NotHere;
    if (!target.empty() && (fd < 0 || renameKeepsFile(fd, info))) {
        const size_t slash = target.rfind('/');
        const std::string folderPath = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        const mvDescriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) {
            reason = systemReason(errno);
            beside = mvBeside::Failed;
        } else {
            beside = writeBeside(folder.get(), target.substr(slash + 1), fd < 0 ? nullptr : &info, bytes, reason);
        }
        written = beside == mvBeside::Written;
    }
    if (beside == mvBeside::NotHere) {
        written = writeInPlace(fd, info.st_size, bytes, reason);
        if (!existing.close() && written) {
            written = false;
            reason = systemReason(errno);
        }
    }
    // The target a dangling link was given goes again when nothing could be written to it.
    if (!written && made && !target.empty()) unlink(target.c_str());
    liveMade.store(false);
    return written;
}

bool appendFileContent(const std::string& path, std::string_view bytes, std::string& reason) {
    if (!checkPath(path, reason)) return false;
    // O_NONBLOCK keeps a FIFO from blocking the open; the type is checked on the descriptor.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = systemReason(errno);
        return false;
    }
    struct stat info{};
    const bool known = fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        reason = known ? NOT_REGULAR : systemReason(errno);
        ::close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // No sync per append: a recording appends after every datagram. A full disk shows at the
    // write, which is then taken back.
    bool written = writeAll(fd, bytes);
    int error = errno;
    if (!written && ftruncate(fd, info.st_size) != 0) error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) reason = systemReason(error);
    return written;
}

void endProcessBySignal(int signal) {
    // A step under way in another thread finishes first; none begins after this.
    processEnding.store(true);
    constexpr timespec PAUSE{0, 1000000};
    while (uncutSteps.load() > 0) nanosleep(&PAUSE, nullptr);
    removeLiveTemporary();
    removeMadeTarget();
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);  // delivered as the handler returns
}
