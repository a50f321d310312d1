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

#include "platform/mvFileReplaceParts.h"

namespace {

constexpr const char* NOT_REGULAR = "not a regular file";
// The signals whose default action leaves the process running: ignored or stopping it. Every
// other signal ends it (terminates it or dumps its core), the real-time ones included.
constexpr int SURVIVED_SIGNALS[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};

std::mutex turns;
uint32_t temporaryCount = 0;

// The writes whose names a signal that ends the process removes first. Writers take turns, so
// there is at most one set of them.
std::atomic<const mvPublishedWrites*> publishedWrites{nullptr};

// The steps under way, each thread's outermost one counted, and whether a signal has begun to
// end the process.
std::atomic<int> uncutSteps{0};
std::atomic<bool> processEnding{false};
thread_local const mvUncutStep* outerStep = nullptr;

// Keeps in made the name of the file open as fd, made for a dangling link: the name the system
// gives the open file (the link's target, links resolved). Only system calls, so it may run in
// an uncut step. Without a name (no /proc) nothing is kept.
void keepMadeTarget(int fd, mvLiveName& made) {
    char link[32] = "/proc/self/fd/";
    *std::to_chars(link + std::strlen(link), link + sizeof link - 1, fd).ptr = '\0';
    const ssize_t length = readlink(link, made.name, sizeof made.name - 1);
    if (length <= 0 || size_t(length) >= sizeof made.name - 1 || made.name[0] != '/') return;
    made.name[length] = '\0';
    made.folder.store(AT_FDCWD);
}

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
// its target made here when made is given (kept there, and made tells). Refused (false) are
// what is no regular file (a pipe reached through /dev/stdout too) and what the writer may not
// write.
bool openExisting(const std::string& path, mvLiveName* made, int& fd, struct stat& info, bool& madeTarget,
                  std::string& reason) {
    fd = -1;
    madeTarget = false;
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            reason = systemReason(errno);
            return false;
        }
        if (!made || !isLink(path)) return true;  // a missing folder fails at the write
        // O_EXCL would refuse the link itself: a file put there meanwhile is written over. The
        // target is known to a signal's handler from the moment it exists, so that one that ends
        // the write removes it again.
        const mvUncutStep step;
        const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        fd = step.begun() ? ::open(path.c_str(), flags, 0666) : -1;
        madeTarget = fd >= 0;
        if (madeTarget) keepMadeTarget(fd, *made);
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

// A file mounted over the name (as containers mount their settings) takes no rename.
bool takesNoRename(int error) { return error == EBUSY || error == EXDEV; }

enum class mvBeside { Written, Failed, NotHere };

// Writes bytes, synced, to a new file in the folder of write under a fresh name, kept in its
// temporary name before the file exists so that no signal misses it. NotHere when the folder
// takes no new file from the writer or the new file cannot be given the existing one's owner:
// the bytes go into the existing file then.
mvBeside writeTemporary(mvFileWrite& write, std::string_view bytes, std::string& reason) {
    const bool existed = write.existing.get() >= 0;
    mvLiveName& temporary = write.temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        char name[32];
        nameTemporary(name);
        const mvUncutStep step;
        if (!step.begun()) break;
        std::memcpy(temporary.name, name, sizeof name);
        temporary.folder.store(write.folder.get());
        fd = openat(write.folder.get(), temporary.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) temporary.folder.store(mvLiveName::NO_FOLDER);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (existed && (errno == EACCES || errno == EPERM)) return mvBeside::NotHere;
        reason = systemReason(errno);
        return mvBeside::Failed;
    }
    mvDescriptor file(fd);
    if (existed && !takeOver(fd, write.info)) {
        removeLiveName(temporary);
        return mvBeside::NotHere;
    }
    bool written = writeAll(fd, bytes) && fsync(fd) == 0;
    written = file.close() && written;
    if (written) return mvBeside::Written;
    reason = systemReason(errno);
    removeLiveName(temporary);
    return mvBeside::Failed;
}

}  // namespace

std::string systemReason(int error) { return std::strerror(error); }

std::mutex& writersTurn() { return turns; }

mvEndingSignals::mvEndingSignals() {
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

mvEndingSignals::~mvEndingSignals() {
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

mvUncutStep::mvUncutStep() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &m_previous);
    if (outerStep) {
        m_begun = outerStep->m_begun;
        return;
    }
    m_outer = true;
    outerStep = this;
    uncutSteps.fetch_add(1);
    m_begun = !processEnding.load();
    if (!m_begun) uncutSteps.fetch_sub(1);
}

mvUncutStep::~mvUncutStep() {
    if (!m_outer) return;
    outerStep = nullptr;
    if (m_begun) uncutSteps.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    // A signal that waited for the step ends the process now in its own thread: this one goes
    // no further, so that the run cannot end another way meanwhile.
    while (processEnding.load()) pause();
}

bool mvUncutStep::begun() const {
    if (!m_begun) errno = EINTR;
    return m_begun;
}

void removeLiveName(mvLiveName& live) {
    const int folder = live.folder.exchange(mvLiveName::NO_FOLDER);
    if (folder != mvLiveName::NO_FOLDER) unlinkat(folder, live.name, 0);
}

void nameTemporary(char (&name)[32]) {
    std::snprintf(name, sizeof name, ".mv-%08x-%08x.tmp", unsigned(getpid()), temporaryCount++);
}

mvPublishedWrites::mvPublishedWrites(mvFileWrite* writes, size_t count) : m_writes(writes), m_count(count) {
    const mvUncutStep step;
    if (!step.begun()) return;
    publishedWrites.store(this);
    m_published = true;
}

mvPublishedWrites::~mvPublishedWrites() {
    // When the process is ending the writes stay published: the thread waits for the end.
    const mvUncutStep step;
    if (m_published && step.begun()) publishedWrites.store(nullptr);
}

void mvPublishedWrites::removeAll() {
    const mvPublishedWrites* published = publishedWrites.load();
    for (size_t i = 0; published && i < published->m_count; ++i) {
        removeLiveName(published->m_writes[i].temporary);
        removeLiveName(published->m_writes[i].made);
    }
}

bool prepareWrite(const std::string& path, std::string_view bytes, mvFileWrite& write, std::string& reason) {
    if (!checkPath(path, reason)) return false;
    int fd = -1;
    if (!openExisting(path, &write.made, fd, write.info, write.madeTarget, reason)) return false;
    write.existing.reset(fd);
    // Where the system cannot name the file a link led to, the bytes go into the file.
    const std::string target = fd >= 0 && isLink(path) ? nameReached(path, write.info) : path;
    write.inPlace = target.empty() || (fd >= 0 && !renameKeepsFile(fd, write.info));
    if (write.inPlace) return true;
    const size_t slash = target.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    write.folder.reset(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (write.folder.get() < 0) {
        reason = systemReason(errno);
        return false;
    }
    write.name = target.substr(slash + 1);
    const mvBeside beside = writeTemporary(write, bytes, reason);
    write.inPlace = beside == mvBeside::NotHere;
    return beside != mvBeside::Failed;
}

bool placeWrite(mvFileWrite& write, std::string_view bytes) {
    if (!write.inPlace) {
        if (renameat(write.folder.get(), write.temporary.name, write.folder.get(), write.name.c_str()) == 0) {
            write.temporary.folder.store(mvLiveName::NO_FOLDER);
            write.made.folder.store(mvLiveName::NO_FOLDER);  // a made target is the written file now
            return true;
        }
        const int error = errno;
        removeLiveName(write.temporary);
        errno = error;
        if (write.existing.get() < 0 || !takesNoRename(error)) return false;
        write.inPlace = true;
    }
    return writeIntoFile(write, bytes);
}

bool writeIntoFile(mvFileWrite& write, std::string_view bytes) {
    const int fd = write.existing.get();
    const off_t length = off_t(bytes.size());
    const mvUncutStep step;
    const bool room =
        step.begun() && (length <= write.info.st_size || fallocate(fd, 0, 0, length) == 0 || errno == EOPNOTSUPP);
    if (!room || !writeAll(fd, bytes) || ftruncate(fd, length) != 0 || fsync(fd) != 0) return false;
    write.info.st_size = length;
    write.made.folder.store(mvLiveName::NO_FOLDER);  // a made target is the written file now
    return true;
}

bool isReplaceableFile(const std::string& path, std::string& reason) {
    int fd = -1;
    struct stat info{};
    bool made = false;
    const bool replaceable = checkPath(path, reason) && openExisting(path, nullptr, fd, info, made, reason);
    if (fd >= 0) ::close(fd);
    return replaceable;
}

bool replaceFileContent(const std::string& path, std::string_view bytes, std::string& reason) {
    if (!checkPath(path, reason)) return false;
    const std::lock_guard<std::mutex> turn(turns);
    const mvEndingSignals ending;
    mvFileWrite write;
    const mvPublishedWrites published(&write, 1);
    bool written = false;
    try {
        written = prepareWrite(path, bytes, write, reason);
    } catch (...) {
        // Out of memory while the write was prepared: what it made so far goes again.
        removeLiveName(write.temporary);
        removeLiveName(write.made);
        throw;
    }
    if (written) {
        written = placeWrite(write, bytes);
        if (written && write.inPlace && !write.existing.close()) written = false;
        if (!written) reason = systemReason(errno);
    }
    // The target a dangling link was given goes again when nothing could be written to it.
    if (!written) removeLiveName(write.made);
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
    mvPublishedWrites::removeAll();
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);  // delivered as the handler returns
}
