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

// Open streams by handle. Handles start at 1 and are never reused, so a closed, forged or
// stale handle finds nothing. Streams a script never closes are closed at program end.
class mvFileRegistry {
public:
    // Opens a regular file with a C stream mode ("r", "w", "a", optionally with "+", "b", "t",
    // and "x" after "w"). Returns the new handle, or 0 when the mode is not one of these or the
    // file cannot be opened or is not a regular file (a directory, a device, a FIFO).
    static int32_t open(const std::string& name, const std::string& mode);
    // False when the handle names no open stream; the stream is closed otherwise.
    static bool close(int32_t handle);
    // Writes the bytes as one block; false for an unknown handle or a failed write.
    static bool write(int32_t handle, const std::string& bytes);
    static bool isOpen(int32_t handle);
    // Closes every open stream (program end, tests).
    static void closeAll();
};

// Appends text to the file, creating it when missing. False when it cannot be opened.
bool appendToFile(const std::string& name, const std::string& text);
// The whole content of a regular file; null for a missing file, one that is not a regular
// file, one larger than maxReadFileSize or a read error.
std::optional<std::string> readFileBytes(const std::string& name);
// The file's text up to its first zero byte, with each CR that precedes an LF dropped (text
// written on Windows reads the same). Null where readFileBytes gives null.
std::optional<std::string> readTextFile(const std::string& name);
// Creates the file empty or empties it. False when it cannot be opened.
bool resetFile(const std::string& name);
// Deletes the file; a failure is ignored.
void removeFile(const std::string& name);
// The names of the regular files in directory (empty: the working directory) matching
// "*" + suffix with the Windows wildcard rules, sorted; empty for a missing directory.
std::vector<std::string> readDirectory(const std::string& directory, const std::string& suffix);
// The text without its first lines, so that at most lineCount lines remain; a line end that
// closes the text does not count. Unchanged for lineCount <= 0 or when it has no more lines.
std::string trimFirstLines(const std::string& text, int32_t lineCount);

// Enters open, close, write, writeLine, appendLine, file, reset, remove, readdir and
// trimFirstLines in the builtin table (flags 0). A file that cannot be opened is reported at
// the call as "Cannot open file \"<name>\"" (open adds " (<mode>)").
void registerFileBuiltins();
