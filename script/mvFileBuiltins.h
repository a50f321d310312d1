// Plain-file access for scripts: the registry of streams that `open` hands out and the file
// operations behind the builtins open, close, write, writeLine, appendLine, file, reset, remove,
// readdir and trimFirstLines. Names are relative to the working directory; the data index is
// not involved, so scripts see files created while the program runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Largest file the file operations read whole (256 MB).
constexpr int64_t maxReadFileSize = int64_t(1) << 28;

// The outcome of a file operation. Each failure has its own message (fileFailureMessage).
enum class mvFileStatus { Ok, NoStream, OpenFailed, WriteFailed, CloseFailed, RemoveFailed };

// The message of a failed operation on the named file: "Cannot open file \"<name>\"",
// "Cannot write file \"<name>\"", "Cannot close file \"<name>\"" or "Cannot remove file
// \"<name>\"", then detail, then ": " and
// the system's reason for error (an errno value; none for 0); empty for Ok and NoStream. The
// operations below leave that errno value when they fail.
std::string fileFailureMessage(mvFileStatus status, const std::string& name,
                               const std::string& detail, int error);

// Open streams by handle. Handles start at 1 and are never reused, so a closed, forged or
// stale handle finds nothing. Streams a script never closes are closed at program end.
class mvFileRegistry {
public:
    // Opens a regular file with a C stream mode ("r", "w", "a", optionally with "+", "b", "t",
    // and "x" after "w"). Returns the new handle, or 0 when the mode is not one of these or the
    // file cannot be opened or is not a regular file (a directory, a device, a FIFO).
    static int32_t open(const std::string& name, const std::string& mode);
    // Flushes and closes the stream: NoStream for an unknown handle, WriteFailed when the
    // buffered bytes cannot be written, CloseFailed when closing fails. The handle is gone
    // afterwards in every case.
    static mvFileStatus close(int32_t handle);
    // Writes the bytes as one block (through the stream's buffer): NoStream for an unknown
    // handle, WriteFailed when the stream cannot take them.
    static mvFileStatus write(int32_t handle, const std::string& bytes);
    static bool isOpen(int32_t handle);
    // The name the stream was opened with; empty for an unknown handle.
    static std::string fileName(int32_t handle);
    // Closes every open stream (program end, tests); failures have nobody to go to.
    static void closeAll();
};

// Appends text to the file, creating it when missing: OpenFailed, WriteFailed (also when the
// final flush fails) or CloseFailed on failure.
mvFileStatus appendToFile(const std::string& name, const std::string& text);
// The whole content of a regular file; null for a missing file, one that is not a regular
// file, one larger than maxReadFileSize or a read error.
std::optional<std::string> readFileBytes(const std::string& name);
// The file's text up to its first zero byte, with each CR that precedes an LF dropped (text
// written on Windows reads the same). Null where readFileBytes gives null. When a zero byte cut
// the text, its offset and the file's size go to cut (when given).
struct mvTextCut {
    size_t at = 0;
    size_t size = 0;
};
std::optional<std::string> readTextFile(const std::string& name, std::optional<mvTextCut>* cut = nullptr);
// What a script is told of a text cut at a zero byte: "File \"<name>\" holds a zero byte: its
// text ends at byte <n> of <size>".
std::string zeroByteMessage(const std::string& name, const mvTextCut& cut);
// Creates the file empty or empties it: OpenFailed or CloseFailed on failure.
mvFileStatus resetFile(const std::string& name);
// Deletes the file (a symbolic link is removed itself): RemoveFailed for a missing file, a
// directory ("Is a directory"), anything else that is not a regular file or a failed unlink.
mvFileStatus removeFile(const std::string& name);
// The names of the regular files in directory (empty: the working directory) matching
// "*" + suffix with the Windows wildcard rules, sorted; empty for a missing directory.
std::vector<std::string> readDirectory(const std::string& directory, const std::string& suffix);
// The text without its first lines, so that at most lineCount lines remain; a line end that
// closes the text does not count. Unchanged for lineCount <= 0 or when it has no more lines.
std::string trimFirstLines(const std::string& text, int32_t lineCount);

// Enters open, close, write, writeLine, appendLine, file, reset, remove, readdir and
// trimFirstLines in the builtin table (flags 0). A failed open, write, flush, close or remove is
// reported at the call with fileFailureMessage (open adds " (<mode>)" before the reason); an
// unknown handle is ignored. `file` of a text with a zero byte gives the text before it and
// reports "File \"<name>\" holds a zero byte: its text ends at byte <n> of <size>".
void registerFileBuiltins();
