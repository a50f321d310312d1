// System services: high-resolution stopwatch, sleep, clipboard text, message boxes and
// sorted directory listings, on POSIX and SDL2.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- High-resolution stopwatch ----

// One stopwatch: the counter reading of its start or of its last lap.
struct mvTimerReading {
    int64_t count = 0;
};

// Handle to a stopwatch; null after stopTimer. Owning, so a forgotten stop frees it too.
using mvTimer = std::unique_ptr<mvTimerReading>;

// Replaces the counter the stopwatches read (tests drive time by hand). An empty counter
// restores CLOCK_MONOTONIC at 1e9 counts per second. frequency must be positive.
void setTimerCounter(std::function<int64_t()> counter, int64_t frequency);
int64_t readTimerCounter();
int64_t getTimerFrequency();

mvTimer startTimer();
// Seconds since the held reading, then holds the current reading. A null handle gives 0.
double lapTimer(mvTimer& timer);
// Seconds since the held reading; nothing changes. A null handle gives 0.
double peekTimer(const mvTimer& timer);
// Seconds since the held reading; frees the stopwatch and nulls the handle.
double stopTimer(mvTimer& timer);

// Suspends the thread; a value <= 0 returns at once, and so does a quit request (requestQuit,
// a signal) made before or during the sleep.
void sleepMs(int32_t milliseconds);

// ---- Heap ----

// Sets the C heap up for a frame loop: memory freed by a frame stays with the process for the
// next one, instead of going back to the system and faulting in again. The program entry calls
// it first.
void configureHeap();

// In a sanitizer build, whose red zones make every frame larger, gives the main thread a stack
// of 64 MB when the limit allows (raising the soft limit and starting the program again, once),
// so script recursion reaches the call limit there as in a plain build. Elsewhere, and when the
// restart fails, it does nothing. The program entry calls it first, with its arguments.
void configureStack(char** argv);

// ---- Paths and directory listings ----

// The path with "/" appended, unless it is empty or already ends with "/".
std::string withTrailingSlash(const std::string& path);

// The folder that holds the running executable (links resolved); empty when it cannot be read.
std::string executableDirectory();

// Windows file-name wildcards, ASCII case-insensitive: "*" any run, "?" one character, and a
// trailing ".*" also matches a name without a dot (so "*.*" matches every name).
bool matchesWildcard(std::string_view name, std::string_view pattern);

// Directories met again by another path (through a link): each such path with the path the
// directory was entered by, both relative to the folder listed and ending with "/" (the folder
// itself is "").
using mvDirectoryAliases = std::vector<std::pair<std::string, std::string>>;

// Every regular file below directory whose name matches "*" + pattern, as a path relative to
// it. Each directory's entries are sorted by case-folded name (ties byte-wise); a
// subdirectory's files come where the subdirectory sorts, and subdirectories are entered only
// when recursive and when their name matches too. Each real directory (device and inode) is
// entered once, so symlink loops end; the other paths that lead to it go to aliases when given.
// A missing or unreadable directory contributes nothing.
std::vector<std::string> listFiles(const std::string& directory, bool recursive, const std::string& pattern,
                                   mvDirectoryAliases* aliases = nullptr);

// The worker of listFiles: appends the matches below base + relative (relative is empty or
// ends with "/") to output, as paths relative to base.
void listDirectoryInto(const std::string& base, const std::string& relative, bool recursive,
                       const std::string& pattern, std::vector<std::string>& output,
                       mvDirectoryAliases* aliases = nullptr);

// ---- Text encodings ----

// Engine text is 8-bit Latin-1; SDL speaks UTF-8.
std::string latin1ToUtf8(std::string_view text);
// Code points above 0xFF become '?'; malformed bytes are dropped.
std::string utf8ToLatin1(std::string_view text);

// ---- Clipboard ----

// Plain 8-bit text on the system clipboard through SDL2 while SDL video is up, else in an
// in-process store. Text stops at its first 0 byte, as a C string does.
bool setClipboardText(const std::string& text);
// The clipboard's text; empty when it holds none or cannot be read.
std::string getClipboardText();

// ---- Message boxes and headless runs ----

// The program entry sets this from --headless.
void setHeadless(bool headless);
// True under --headless or when the environment names no display (DISPLAY, WAYLAND_DISPLAY).
bool isHeadless();

// A modal box with one OK button. Headless, or when no dialog can be shown, it returns at
// once: caption "Script output" writes text and a line break to standard output, any other
// caption writes "caption: text" (the text alone for an empty caption) and a line break to
// standard error. In the engine the box is shown by a process of its own, which SIGINT and
// SIGTERM take away: the run then ends as it would without the box.
void showMessage(const std::string& text, const std::string& caption = "");

// Whether this process was started by showMessage to show a box (the program entry asks first).
bool isMessageBoxProcess();
// Makes showMessage start this program (which asks isMessageBoxProcess) for each box.
void showMessagesInOwnProcess();
// Shows the box of such a process (argv[1] is the caption, argv[2] the text) and ends the
// process at once: exit code 0 when the box was shown and closed.
[[noreturn]] void runMessageBoxProcess(int argc, const char* const* argv);
