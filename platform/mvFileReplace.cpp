// Whole-file writes through a file beside the target.
#include "platform/mvFileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr const char* NOT_REGULAR = "not a regular file";

std::string systemReason(int error) { return std::strerror(error); }

// The file path stands for: a symbolic link is followed (a dangling or looping one gives the
// system's reason). A name with a zero byte would name another file and is refused.
std::optional<std::string> resolveTarget(const std::string& path, std::string& reason) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        reason = systemReason(path.empty() ? ENOENT : EINVAL);
        return std::nullopt;
    }
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        reason = systemReason(errno);
        return std::nullopt;
    }
    return std::string(resolved);
}

// Whether the resolved target is missing or a regular file; its mode in mode when it exists.
bool checkTarget(const std::string& target, mode_t& mode, bool& exists, std::string& reason) {
    struct stat info{};
    exists = stat(target.c_str(), &info) == 0;
    if (!exists) {
        if (errno == ENOENT) return true;
        reason = systemReason(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? systemReason(EISDIR) : NOT_REGULAR;
        return false;
    }
    mode = info.st_mode & 07777;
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

// Creates a new file beside target, named after it; -1 with errno set when none can be made.
int createBeside(const std::string& target, std::string& temporary) {
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = directory + "." + base + "." + std::to_string(getpid()) + "." +
                    std::to_string(attempt) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool isReplaceableFile(const std::string& path, std::string& reason) {
    const std::optional<std::string> target = resolveTarget(path, reason);
    mode_t mode = 0;
    bool exists = false;
    return target && checkTarget(*target, mode, exists, reason);
}

bool replaceFileContent(const std::string& path, std::string_view bytes, std::string& reason) {
    const std::optional<std::string> target = resolveTarget(path, reason);
    mode_t mode = 0;
    bool exists = false;
    if (!target || !checkTarget(*target, mode, exists, reason)) return false;
    std::string temporary;
    const int fd = createBeside(*target, temporary);
    if (fd < 0) {
        reason = systemReason(errno);
        return false;
    }
    bool written = !exists || fchmod(fd, mode) == 0;
    written = written && writeAll(fd, bytes) && fsync(fd) == 0;
    const int error = errno;
    written = ::close(fd) == 0 && written;
    if (written && std::rename(temporary.c_str(), target->c_str()) == 0) return true;
    reason = systemReason(written ? errno : error);
    ::unlink(temporary.c_str());
    return false;
}

bool appendFileContent(const std::string& path, std::string_view bytes, std::string& reason) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        reason = systemReason(path.empty() ? ENOENT : EINVAL);
        return false;
    }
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
