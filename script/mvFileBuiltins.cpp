// Plain-file operations behind the script file builtins.
#include "script/mvFileBuiltins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "platform/mvSystem.h"
#include "script/mvBlock.h"
#include "script/mvBuiltins.h"
#include "script/mvFileName.h"
#include "script/mvLimits.h"
#include "script/mvScript.h"
#include "script/mvTextConv.h"
#include "script/mvValueFactory.h"
#include "script/mvValueWalk.h"

namespace {

struct mvStreamCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};
using mvStream = std::unique_ptr<FILE, mvStreamCloser>;

struct mvOpenStream {
    mvStream stream;
    std::string name;
};

struct mvStreamTable {
    std::map<int32_t, mvOpenStream> streams;
    int32_t nextHandle = 1;
};

// Destroyed at program end, which closes (and flushes) the streams scripts left open.
mvStreamTable& streamTable() {
    static mvStreamTable table;
    return table;
}

// A mode parsed into open(2) flags and the mode fdopen takes.
struct mvOpenMode {
    int flags = 0;
    std::string streamMode;
};

// The C stream modes: "r", "w" or "a", then each of "+", "b", "t" at most once, and "x" after
// "w". "t" (Windows text mode) is the default here and is dropped. Anything else, such as the
// glibc extensions "e", "m" or ",ccs=", is refused.
std::optional<mvOpenMode> parseMode(const std::string& mode) {
    if (mode.empty()) {
        return std::nullopt;
    }
    mvOpenMode parsed;
    bool plus = false, binary = false, text = false, exclusive = false;
    for (size_t i = 1; i < mode.size(); ++i) {
        bool* seen = nullptr;
        switch (mode[i]) {
        case '+': seen = &plus; break;
        case 'b': seen = &binary; break;
        case 't': seen = &text; break;
        case 'x': seen = mode[0] == 'w' ? &exclusive : nullptr; break;
        default: break;
        }
        if (seen == nullptr || *seen) {
            return std::nullopt;
        }
        *seen = true;
    }
    const int access = plus ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    switch (mode[0]) {
    case 'r': parsed.flags = access; break;
    case 'w': parsed.flags = access | O_CREAT | O_TRUNC | (exclusive ? O_EXCL : 0); break;
    case 'a': parsed.flags = access | O_CREAT | O_APPEND; break;
    default: return std::nullopt;
    }
    parsed.streamMode = std::string(1, mode[0]) + (plus ? "+" : "");
    return parsed;
}

// Closes a descriptor given up after a failure, keeping the failure's errno.
void closeAfterFailure(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
}

// Opens name as a regular file; -1 with errno set for anything else. O_NONBLOCK keeps a FIFO
// from blocking the open, and the type is checked on the open descriptor, so nothing can swap
// the file in between. A name with a zero byte would name another file and is refused.
int openRegularFile(const std::string& name, int flags) {
    if (name.empty() || name.find('\0') != std::string::npos) {
        errno = name.empty() ? ENOENT : EINVAL;
        return -1;
    }
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return -1;
    }
    struct stat info{};
    if (fstat(fd, &info) != 0) {
        closeAfterFailure(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        closeAfterFailure(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

mvStream openStream(const std::string& name, const mvOpenMode& mode) {
    const int fd = openRegularFile(name, mode.flags);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = fdopen(fd, mode.streamMode.c_str());
    if (stream == nullptr) {
        closeAfterFailure(fd);
    }
    return mvStream(stream);
}

mvFileStatus writeBlock(FILE* stream, const std::string& bytes) {
    errno = 0;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    return written ? mvFileStatus::Ok : mvFileStatus::WriteFailed;
}

// Flushes and closes: a failed flush means bytes the script wrote are lost, so it is reported
// as a failed write; only a flush that worked leaves a failed close to report.
mvFileStatus finishStream(mvStream stream) {
    FILE* raw = stream.release();
    errno = 0;
    const bool flushed = std::fflush(raw) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(raw) == 0;
    if (!flushed) {
        errno = flushError;
        return mvFileStatus::WriteFailed;
    }
    return closed ? mvFileStatus::Ok : mvFileStatus::CloseFailed;
}

}  // namespace

int32_t mvFileRegistry::open(const std::string& name, const std::string& mode) {
    const std::optional<mvOpenMode> parsed = parseMode(mode);
    if (!parsed) {
        errno = EINVAL;
        return 0;
    }
    mvStreamTable& table = streamTable();
    if (table.nextHandle <= 0) {
        errno = EMFILE;
        return 0;  // the 31-bit range is spent
    }
    mvStream stream = openStream(name, *parsed);
    if (!stream) {
        return 0;
    }
    const int32_t handle = table.nextHandle;
    table.nextHandle = handle == INT32_MAX ? 0 : handle + 1;
    table.streams.emplace(handle, mvOpenStream{std::move(stream), name});
    return handle;
}

mvFileStatus mvFileRegistry::close(int32_t handle) {
    auto& streams = streamTable().streams;
    const auto found = streams.find(handle);
    if (found == streams.end()) {
        return mvFileStatus::NoStream;
    }
    mvStream stream = std::move(found->second.stream);
    streams.erase(found);
    return finishStream(std::move(stream));
}

mvFileStatus mvFileRegistry::write(int32_t handle, const std::string& bytes) {
    auto& streams = streamTable().streams;
    const auto found = streams.find(handle);
    if (found == streams.end()) {
        return mvFileStatus::NoStream;
    }
    return writeBlock(found->second.stream.get(), bytes);
}

std::string mvFileRegistry::fileName(int32_t handle) {
    auto& streams = streamTable().streams;
    const auto found = streams.find(handle);
    return found == streams.end() ? std::string() : found->second.name;
}

bool mvFileRegistry::isOpen(int32_t handle) {
    return streamTable().streams.count(handle) != 0;
}

void mvFileRegistry::closeAll() {
    streamTable().streams.clear();
}

std::string fileFailureMessage(mvFileStatus status, const std::string& name,
                               const std::string& detail, int error) {
    std::string message;
    switch (status) {
    case mvFileStatus::OpenFailed:
        message = "Cannot open file \"" + name + "\"";
        break;
    case mvFileStatus::WriteFailed:
        message = "Cannot write file \"" + name + "\"";
        break;
    case mvFileStatus::CloseFailed:
        message = "Cannot close file \"" + name + "\"";
        break;
    case mvFileStatus::RemoveFailed:
        message = "Cannot remove file \"" + name + "\"";
        break;
    case mvFileStatus::Ok:
    case mvFileStatus::NoStream:
        return std::string();
    }
    message += detail;
    if (error != 0) {
        message += std::string(": ") + std::strerror(error);
    }
    return message;
}

mvFileStatus appendToFile(const std::string& name, const std::string& text) {
    mvStream stream = openStream(name, *parseMode("a"));
    if (!stream) {
        return mvFileStatus::OpenFailed;
    }
    const mvFileStatus written = writeBlock(stream.get(), text);
    const mvFileStatus finished = finishStream(std::move(stream));
    return written != mvFileStatus::Ok ? written : finished;
}

std::optional<std::string> readFileBytes(const std::string& name) {
    const int fd = openRegularFile(name, O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    // Read to the end rather than trusting the size: the file may grow meanwhile, and some
    // regular files (procfs) report 0. The limit is checked before the buffer grows.
    std::string data;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) {
            break;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Each chunk is charged: a halt (a signal) ends the read of a large file unfinished.
        if (got > 0 && !evaluationWork(size_t(got))) {
            closeAfterFailure(fd);
            errno = EINTR;
            return std::nullopt;
        }
        if (got < 0 || int64_t(data.size()) + got > maxReadFileSize) {
            if (got >= 0) {
                errno = EFBIG;
            }
            closeAfterFailure(fd);
            return std::nullopt;
        }
        data.append(chunk, size_t(got));
    }
    ::close(fd);
    return data;
}

std::optional<std::string> readTextFile(const std::string& name, std::optional<mvTextCut>* cut) {
    const std::optional<std::string> data = readFileBytes(name);
    if (!data) {
        return std::nullopt;
    }
    const size_t zero = data->find('\0');
    if (cut) {
        *cut = zero == std::string::npos ? std::nullopt : std::optional(mvTextCut{zero, data->size()});
    }
    const std::string_view bytes = std::string_view(*data).substr(0, zero);
    std::string text;
    text.reserve(bytes.size());
    size_t start = 0;
    for (size_t crlf = bytes.find("\r\n"); crlf != std::string_view::npos;
         crlf = bytes.find("\r\n", start)) {
        text.append(bytes.substr(start, crlf - start));
        start = crlf + 1;  // the LF starts the next run
    }
    text.append(bytes.substr(start));
    return text;
}

std::string zeroByteMessage(const std::string& name, const mvTextCut& cut) {
    return "File \"" + name + "\" holds a zero byte: its text ends at byte " + std::to_string(cut.at) + " of " +
           std::to_string(cut.size);
}

mvFileStatus resetFile(const std::string& name) {
    mvStream stream = openStream(name, *parseMode("w"));
    return stream ? finishStream(std::move(stream)) : mvFileStatus::OpenFailed;
}

mvFileStatus removeFile(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) {
        errno = name.empty() ? ENOENT : EINVAL;
        return mvFileStatus::RemoveFailed;
    }
    // Only files: a folder or a device node stays, whatever rights the process has.
    struct stat info{};
    if (lstat(name.c_str(), &info) != 0) {
        return mvFileStatus::RemoveFailed;
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return mvFileStatus::RemoveFailed;
    }
    return ::unlink(name.c_str()) == 0 ? mvFileStatus::Ok : mvFileStatus::RemoveFailed;
}

std::vector<std::string> readDirectory(const std::string& directory, const std::string& suffix) {
    if (directory.find('\0') != std::string::npos || suffix.find('\0') != std::string::npos) {
        return {};
    }
    return listFiles(directory, false, suffix);
}

std::string trimFirstLines(const std::string& text, int32_t lineCount) {
    if (lineCount <= 0 || text.size() < 2) {
        return text;
    }
    int32_t found = 0;
    for (size_t i = text.size() - 1; i-- > 0;) {
        if (text[i] == '\n' && ++found == lineCount) {
            return text.substr(i + 1);
        }
    }
    return text;
}

// ---- The builtins: argument counts, values and messages around the operations above ----

namespace {

// Reports a failure of an operation on the named file with the system's reason, which errno
// holds right after the operation; Ok and NoStream report nothing.
void reportFailure(mvBlock* caller, mvFileStatus status, const std::string& name,
                   const std::string& detail = "") {
    const int error = errno;
    if (status != mvFileStatus::Ok && status != mvFileStatus::NoStream) {
        reportScriptError(caller, fileFailureMessage(status, name, detail, error));
    }
}

// open(name, mode): the handle, or null after a report.
mvVariant* builtinOpen(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "open")) {
        return nullptr;
    }
    const std::optional<std::string> name = fileNameOf(caller, *args[0], "open");
    if (!name) {
        return nullptr;
    }
    const std::string mode = args[1]->toText();
    const int32_t handle = mvFileRegistry::open(*name, mode);
    if (handle == 0) {
        reportFailure(caller, mvFileStatus::OpenFailed, *name, " (" + mode + ")");
        return nullptr;
    }
    return makeVInt(handle);
}

mvVariant* builtinClose(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "close")) {
        return nullptr;
    }
    const int32_t handle = args[0]->toInt();
    const std::string name = mvFileRegistry::fileName(handle);
    reportFailure(caller, mvFileRegistry::close(handle), name);
    return nullptr;
}

// write and writeLine: the value's text, and for writeLine a line end, as one block.
void writeToStream(mvBlock* caller, const mvArgList& args, const char* terminator) {
    const int32_t handle = args[0]->toInt();
    const std::optional<std::string> text = mvValueWalk::checkedText(*args[1], caller);
    if (!text || !evaluationWork(text->size())) return;
    const mvFileStatus status = mvFileRegistry::write(handle, *text + terminator);
    reportFailure(caller, status, mvFileRegistry::fileName(handle));
}

mvVariant* builtinWrite(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "write")) {
        return nullptr;
    }
    writeToStream(caller, args, "");
    return nullptr;
}

mvVariant* builtinWriteLine(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "writeLine")) {
        return nullptr;
    }
    writeToStream(caller, args, "\n");
    return nullptr;
}

mvVariant* builtinAppendLine(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "appendLine")) {
        return nullptr;
    }
    const std::optional<std::string> name = fileNameOf(caller, *args[0], "appendLine");
    if (!name) {
        return nullptr;
    }
    const std::optional<std::string> text = mvValueWalk::checkedText(*args[1], caller);
    if (text && evaluationWork(text->size())) {
        reportFailure(caller, appendToFile(*name, *text + "\n"), *name);
    }
    return nullptr;
}

mvVariant* builtinFile(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "file")) {
        return nullptr;
    }
    const std::optional<std::string> name = fileNameOf(caller, *args[0], "file");
    if (!name) {
        return nullptr;
    }
    std::optional<mvTextCut> cut;
    const std::optional<std::string> text = readTextFile(*name, &cut);
    // A read that a halt ended is no failure of the file: the run ends after this statement.
    if (!text && evaluationHalted()) {
        return nullptr;
    }
    if (!text) {
        reportFailure(caller, mvFileStatus::OpenFailed, *name);
        return nullptr;
    }
    if (cut) {
        reportScriptError(caller, zeroByteMessage(*name, *cut));
    }
    return makeVString(*text);
}

mvVariant* builtinReset(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "reset")) {
        return nullptr;
    }
    const std::optional<std::string> name = fileNameOf(caller, *args[0], "reset");
    if (name) {
        reportFailure(caller, resetFile(*name), *name);
    }
    return nullptr;
}

mvVariant* builtinRemove(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "remove")) {
        return nullptr;
    }
    const std::optional<std::string> name = fileNameOf(caller, *args[0], "remove");
    if (name) {
        reportFailure(caller, removeFile(*name), *name);
    }
    return nullptr;
}

// readdir([directory[, suffix]]): the matching names under the keys "0", "1", ...
mvVariant* builtinReaddir(mvBlock* caller, const mvArgList& args) {
    if (refusedInNetworkGame(caller, "readdir")) {
        return nullptr;
    }
    // A refused name lists nothing.
    using mvName = std::optional<std::string>;
    const mvName directory = args.empty() ? mvName("") : fileNameOf(caller, *args[0], "readdir");
    const mvName suffix = args.size() < 2 || !directory ? mvName(".*") : fileNameOf(caller, *args[1], "readdir");
    mvVariant* names = makeVArray();
    if (!directory || !suffix) {
        return names;
    }
    int32_t index = 0;
    for (const std::string& name : readDirectory(*directory, *suffix)) {
        mvVariant* element = makeVString(name);
        names->setItem(intToText(index++), element);
        element->release();
    }
    return names;
}

mvVariant* builtinTrimFirstLines(mvBlock* caller, const mvArgList& args) {
    // converted in argument order
    const std::optional<std::string> text = mvValueWalk::checkedText(*args[0], caller);
    if (!text || !evaluationWork(text->size())) {
        return nullptr;
    }
    return makeVString(trimFirstLines(*text, args[1]->toInt()));
}

}  // namespace

void registerFileBuiltins() {
    using R = mvResultKind;
    registerBuiltin("open", builtinOpen, 0, {2, 2, R::Int,
        "file, mode (such as 'r', 'w', 'a'): the handle of the open file, or nothing when it cannot be opened."});
    registerBuiltin("close", builtinClose, 0, {1, 1, R::Nothing, "handle: closes the file."});
    registerBuiltin("write", builtinWrite, 0, {2, 2, R::Nothing, "handle, value: writes the value's text."});
    registerBuiltin("writeLine", builtinWriteLine, 0, {2, 2, R::Nothing,
        "handle, value: writes the value's text and a line end."});
    registerBuiltin("appendLine", builtinAppendLine, 0, {2, 2, R::Nothing,
        "file, value: appends the value's text and a line end to the file, made when missing."});
    registerBuiltin("file", builtinFile, 0, {1, 1, R::String,
        "The whole text of a file, or nothing when it cannot be read; a zero byte ends the text and is reported."});
    registerBuiltin("reset", builtinReset, 0, {1, 1, R::Nothing, "Empties a file, made when missing."});
    registerBuiltin("remove", builtinRemove, 0, {1, 1, R::Nothing,
        "Deletes a file (never a folder); a failure is reported with its reason."});
    registerBuiltin("readdir", builtinReaddir, 0, {0, 2, R::Array,
        "directory, suffix: the names of the matching entries (all of the working directory without arguments)."});
    registerBuiltin("trimFirstLines", builtinTrimFirstLines, 0, {2, 2, R::String,
        "text, n: the text without its first lines, so that at most n lines remain."});
}
