// Sets of whole files replaced together: each write is prepared as a single write prepares it,
// then all are put in place in one uncut step, each old file kept under a second name until
// the whole set stands.
#include "platform/mvFileSetReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/mvFileReplace.h"
#include "platform/mvFileReplaceParts.h"

namespace {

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

// One file of the set and how it was put in place.
struct mvMember {
    const mvFileContent* file = nullptr;
    mvFileWrite* write = nullptr;
    bool placed = false;                  // the new content is at the path
    bool asideKept = false;               // the old file has the name aside too
    char aside[32] = {};
    std::optional<std::string> before;    // the old bytes, to write back into the file itself
};

bool existed(const mvMember& member) { return member.write->existing.get() >= 0; }

// Keeps the old file of a member renamed into place under a second name: a hard link, so the
// target's name never stands empty, else the file itself moved aside. False when neither can
// be done.
bool keepAside(mvMember& member) {
    if (!existed(member)) return true;
    const int folder = member.write->folder.get();
    const char* name = member.write->name.c_str();
    for (int attempt = 0; attempt < 100; ++attempt) {
        nameTemporary(member.aside);
        if (linkat(folder, name, folder, member.aside, 0) == 0 ||
            (errno != EEXIST && renameat(folder, name, folder, member.aside) == 0)) {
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
    const int folder = member.write->folder.get();
    const char* name = member.write->name.c_str();
    if (!member.asideKept) {
        if (!existed(member)) unlinkat(folder, name, 0);
        return;
    }
    if (renameat(folder, member.aside, folder, name) != 0) return;
    // Where the name still is the old file, rename leaves the second name: it goes.
    unlinkat(folder, member.aside, 0);
    member.asideKept = false;
}

// Puts the member in place: renamed over its target with the old file kept aside, or written
// into the file itself, also when the name takes no rename (a file mounted over it). False with
// errno set; the target then holds what it held.
bool placeMember(mvMember& member) {
    mvFileWrite& write = *member.write;
    if (!write.inPlace && !keepAside(member)) {
        if (!existed(member) || (errno != EBUSY && errno != EXDEV)) return false;
        removeLiveName(write.temporary);
        write.inPlace = true;
    }
    if (placeWrite(write, member.file->bytes)) {
        member.placed = true;
        return true;
    }
    const int error = errno;
    if (member.asideKept) restoreAside(member);
    errno = error;
    return false;
}

// Puts every placed member's old file back, the last placed first; a target made for a dangling
// link goes again.
void rollBack(std::vector<mvMember>& members) {
    for (auto member = members.rbegin(); member != members.rend(); ++member) {
        if (!member->placed) continue;
        mvFileWrite& write = *member->write;
        if (!write.inPlace) {
            restoreAside(*member);
        } else if (member->before) {
            writeIntoFile(write, *member->before);
        }
        if (write.madeTarget) unlink(write.made.name);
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
    const std::lock_guard<std::mutex> turn(writersTurn());
    const mvEndingSignals ending;
    const std::unique_ptr<mvFileWrite[]> writes(new mvFileWrite[files.size()]);
    const mvPublishedWrites published(writes.get(), files.size());
    std::vector<mvMember> members(files.size());
    // Every new file written beside its target; the old bytes of every file at hand, for a file
    // written into itself (or found mounted over its name) to get them back.
    const mvMember* failed = nullptr;
    int error = 0;
    try {
        for (size_t i = 0; !failed && i < files.size(); ++i) {
            mvMember& member = members[i];
            member.file = &files[i];
            member.write = &writes[i];
            if (!prepareWrite(files[i].path, files[i].bytes, writes[i], reason)) {
                failed = &member;
            } else if (existed(member) && !writes[i].madeTarget) {
                member.before = readFile(files[i].path);
            }
        }
    } catch (...) {
        // Out of memory while the set was prepared (an old file read): nothing is in place yet,
        // so every new file and every made target goes again.
        for (size_t i = 0; i < files.size(); ++i) {
            removeLiveName(writes[i].temporary);
            removeLiveName(writes[i].made);
        }
        throw;
    }
    if (!failed) {
        // Into place in one step: a signal, in whichever thread, waits until the set stands or
        // is taken back.
        const mvUncutStep step;
        for (size_t i = 0; !failed && i < members.size(); ++i) {
            if (step.begun() && placeMember(members[i])) continue;
            error = errno;
            failed = &members[i];
        }
        if (failed) rollBack(members);
        for (mvMember& member : members) {
            // An old file whose way back failed stays under its second name.
            if (!failed && member.asideKept) unlinkat(member.write->folder.get(), member.aside, 0);
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        removeLiveName(writes[i].temporary);
        if (failed) removeLiveName(writes[i].made);
    }
    if (!failed) return true;
    failedPath = failed->file->path;
    if (error != 0) reason = systemReason(error);
    return false;
}
