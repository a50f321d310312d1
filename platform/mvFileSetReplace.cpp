// Sets of whole files replaced together: the new files are staged beside their targets, then
// renamed into place while every signal waits, each old file kept under a second name until the
// whole set stands.
#include "platform/mvFileSetReplace.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/mvFileReplace.h"

namespace {

// The signals whose default action leaves the process running: ignored or stopping it. Every
// other signal ends it (terminates it or dumps its core), the real-time ones included.
constexpr int SURVIVED_SIGNALS[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};

std::string systemReason(int error) { return std::strerror(error); }

// The name of a staged new file in its folder, for the signal handler to remove; folder is -1
// while the name holds nothing of ours.
struct mvTemporaryName {
    std::atomic<int> folder{-1};
    char name[32] = {};
};

// The staged files of the set being written. Sets take turns, and a set's names are published
// here before its files exist, so no signal misses one.
std::mutex turns;
std::atomic<mvTemporaryName*> liveNames{nullptr};
std::atomic<size_t> liveCount{0};
uint32_t temporaryCount = 0;

void removeName(mvTemporaryName& temporary) {
    const int folder = temporary.folder.exchange(-1);
    if (folder >= 0) unlinkat(folder, temporary.name, 0);
}

// Removes the staged files, then ends the process by the signal as the whole-file layer does.
void removeStagedAndEnd(int signal) {
    mvTemporaryName* names = liveNames.load();
    const size_t count = liveCount.load();
    for (size_t i = 0; names && i < count; ++i) removeName(names[i]);
    endProcessBySignal(signal);
}

// While the staged files exist, every signal at its default action whose default ends the process
// removes them first; handlers the program installed and ignored signals are left alone. The
// signals taken go back to their default when the set is written.
class mvStagingSignals {
public:
    mvStagingSignals() {
        for (int signal = 1; signal <= SIGRTMAX; ++signal) {
            struct sigaction current{};
            if (std::ranges::find(SURVIVED_SIGNALS, signal) != std::end(SURVIVED_SIGNALS) ||
                sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
                current.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction action{};
            action.sa_handler = removeStagedAndEnd;
            sigfillset(&action.sa_mask);
            if (sigaction(signal, &action, nullptr) == 0) m_taken.push_back(signal);
        }
    }
    ~mvStagingSignals() {
        struct sigaction standard{};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        for (const int signal : m_taken) {
            struct sigaction current{};
            if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
                current.sa_handler == removeStagedAndEnd) {
                sigaction(signal, &standard, nullptr);
            }
        }
    }
    mvStagingSignals(const mvStagingSignals&) = delete;
    mvStagingSignals& operator=(const mvStagingSignals&) = delete;

private:
    std::vector<int> m_taken;
};

// Every signal held back for a scope: the renames of a set are not stopped half way.
class mvSignalsHeld {
public:
    mvSignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_previous);
    }
    ~mvSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    mvSignalsHeld(const mvSignalsHeld&) = delete;
    mvSignalsHeld& operator=(const mvSignalsHeld&) = delete;

private:
    sigset_t m_previous{};
};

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

// The bytes of the file at path; nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) bytes.append(buffer, size_t(got));
    }
    ::close(fd);
    if (got < 0) return std::nullopt;
    return bytes;
}

// One file of the set and how it is put in place.
struct mvMember {
    const mvFileContent* file = nullptr;
    bool existed = false;                 // something is at the path (a dangling link too)
    bool danglingLink = false;            // the layer makes the file the link leads to
    struct stat info{};                   // of what is at the path, links not followed
    int folder = -1;                      // the target's folder (O_PATH), when staged
    std::string name;                     // the target's name in it
    bool renamed = false;                 // staged and renamed; else written by replaceFileContent
    bool placed = false;                  // the new content is at the path
    bool asideKept = false;               // the old file has the name aside too
    char aside[32] = {};
    std::optional<std::string> before;    // written by the layer: the old bytes, to put back
};

// Whether a new file renamed over path is the same file to its users: nothing is there, or a
// regular file (not a link) with no other name and no extended attributes but the security
// labels a new file gets. Everything else goes through replaceFileContent, which knows links,
// hard links and attributes.
bool takesRename(mvMember& member) {
    const std::string& path = member.file->path;
    if (lstat(path.c_str(), &member.info) != 0) return errno == ENOENT;
    member.existed = true;
    struct stat followed{};
    member.danglingLink = S_ISLNK(member.info.st_mode) && stat(path.c_str(), &followed) != 0 && errno == ENOENT;
    if (!S_ISREG(member.info.st_mode) || member.info.st_nlink > 1) return false;
    char names[1024];
    const ssize_t length = listxattr(path.c_str(), names, sizeof names);
    if (length < 0) return errno == ENOTSUP;
    for (const char* name = names; name < names + length; name += std::strlen(name) + 1) {
        if (std::strncmp(name, "security.", 9) != 0) return false;
    }
    return true;
}

// Gives the new file fd the owner, group and mode of the existing one; false when the writer
// may not give them.
bool takeOver(int fd, const struct stat& existing) {
    struct stat created{};
    if (fstat(fd, &created) != 0) return false;
    if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
        fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        return false;
    }
    return fchmod(fd, existing.st_mode & 07777) == 0;
}

enum class mvStaging { Staged, Failed, ThroughLayer };

// Writes the member's bytes, synced, to a new file beside its target under staged's name.
// ThroughLayer when the folder takes no new file from the writer or the new file cannot be
// given the old one's owner: the layer then writes the file.
mvStaging stage(mvMember& member, mvTemporaryName& staged, std::string& reason) {
    const std::string& path = member.file->path;
    const size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    member.name = path.substr(slash + 1);
    member.folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (member.folder < 0) {
        reason = systemReason(errno);
        return mvStaging::Failed;
    }
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        std::snprintf(staged.name, sizeof staged.name, ".mv-%08x-%08x.tmp", unsigned(getpid()), temporaryCount++);
        staged.folder.store(member.folder);
        fd = openat(member.folder, staged.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) staged.folder.store(-1);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (member.existed && (errno == EACCES || errno == EPERM)) return mvStaging::ThroughLayer;
        reason = systemReason(errno);
        return mvStaging::Failed;
    }
    if (member.existed && !takeOver(fd, member.info)) {
        ::close(fd);
        removeName(staged);
        return mvStaging::ThroughLayer;
    }
    const bool written = writeAll(fd, member.file->bytes) && fsync(fd) == 0;
    const int error = errno;
    if (::close(fd) != 0 || !written) {
        reason = systemReason(written ? errno : error);
        return mvStaging::Failed;
    }
    return mvStaging::Staged;
}

// Keeps the old file of a renamed member under a second name: a hard link, so the target's
// name never stands empty, else the file itself moved aside. False when neither can be done.
bool keepAside(mvMember& member) {
    if (!member.existed) return true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(member.aside, sizeof member.aside, ".mv-%08x-%08x.tmp", unsigned(getpid()), temporaryCount++);
        if (linkat(member.folder, member.name.c_str(), member.folder, member.aside, 0) == 0 ||
            (errno != EEXIST && renameat(member.folder, member.name.c_str(), member.folder, member.aside) == 0)) {
            member.asideKept = true;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Gives a renamed member's target its old file back (no file, when there was none). Where that
// fails the old file stays under its second name (asideKept).
void restoreAside(mvMember& member) {
    if (!member.asideKept) {
        if (!member.existed) unlinkat(member.folder, member.name.c_str(), 0);
        return;
    }
    if (renameat(member.folder, member.aside, member.folder, member.name.c_str()) != 0) return;
    // Where the name still is the old file, rename leaves the second name: it goes.
    unlinkat(member.folder, member.aside, 0);
    member.asideKept = false;
}

// Puts every placed member's old file back, the last placed first.
void rollBack(std::vector<mvMember>& members) {
    for (auto member = members.rbegin(); member != members.rend(); ++member) {
        if (!member->placed) continue;
        if (member->renamed) {
            restoreAside(*member);
        } else if (member->before) {
            std::string ignored;
            replaceFileContent(member->file->path, *member->before, ignored);
        } else if (member->danglingLink) {
            char target[PATH_MAX];
            if (realpath(member->file->path.c_str(), target)) unlink(target);
        }
        member->placed = false;
    }
}

}  // namespace

bool replaceFileSet(const std::vector<mvFileContent>& files, std::string& failedPath, std::string& reason) {
    for (const mvFileContent& file : files) {
        if (!isReplaceableFile(file.path, reason)) {
            failedPath = file.path;
            return false;
        }
    }
    const std::lock_guard<std::mutex> turn(turns);
    std::vector<mvMember> members(files.size());
    const std::unique_ptr<mvTemporaryName[]> staged(new mvTemporaryName[files.size()]);
    liveNames.store(staged.get());
    liveCount.store(files.size());
    const mvStagingSignals ending;
    const auto fail = [&](const mvMember& member, int error) {
        failedPath = member.file->path;
        if (error != 0) reason = systemReason(error);
        return false;
    };
    // Every new file written beside its target; the layer's files keep their old bytes at hand.
    bool ok = true;
    for (size_t i = 0; ok && i < files.size(); ++i) {
        mvMember& member = members[i];
        member.file = &files[i];
        member.renamed = takesRename(member);
        if (member.renamed) {
            const mvStaging staging = stage(member, staged[i], reason);
            if (staging == mvStaging::Failed) ok = fail(member, 0);
            member.renamed = staging == mvStaging::Staged;
        }
        if (ok && !member.renamed && !member.danglingLink) member.before = readFile(member.file->path);
    }
    {
        // Into place, every signal waiting: the renames, then the layer's files.
        const mvSignalsHeld held;
        for (size_t i = 0; ok && i < members.size(); ++i) {
            mvMember& member = members[i];
            if (!member.renamed) continue;
            if (keepAside(member) && renameat(member.folder, staged[i].name, member.folder, member.name.c_str()) == 0) {
                staged[i].folder.store(-1);
                member.placed = true;
                continue;
            }
            const int error = errno;
            if (member.asideKept) restoreAside(member);
            removeName(staged[i]);
            if (member.existed && (error == EBUSY || error == EXDEV)) {
                // A file mounted over its name takes no rename: the layer writes into it.
                member.renamed = false;
                member.before = readFile(member.file->path);
            } else {
                ok = fail(member, error);
            }
        }
        for (mvMember& member : members) {
            if (!ok || member.renamed) continue;
            member.placed = replaceFileContent(member.file->path, member.file->bytes, reason);
            if (!member.placed) ok = fail(member, 0);
        }
        if (!ok) rollBack(members);
        for (size_t i = 0; i < members.size(); ++i) {
            removeName(staged[i]);
            // An old file whose way back failed stays under its second name.
            if (ok && members[i].asideKept) unlinkat(members[i].folder, members[i].aside, 0);
        }
        liveNames.store(nullptr);
        liveCount.store(0);
    }
    for (const mvMember& member : members) {
        if (member.folder >= 0) ::close(member.folder);
    }
    return ok;
}
