// System services on POSIX and SDL2.
#include "platform/mvSystem.h"

#include "platform/mvMessageQueue.h"

#include <SDL.h>
#include <dirent.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "platform/mvSanitizers.h"

extern char** environ;

namespace {

constexpr int64_t MONOTONIC_FREQUENCY = 1000000000;

int64_t readMonotonicClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * MONOTONIC_FREQUENCY + now.tv_nsec;
}

struct mvTimerSource {
    std::function<int64_t()> counter = readMonotonicClock;
    int64_t frequency = MONOTONIC_FREQUENCY;
};

// Function-local so timers work in other files' static initialisers too.
mvTimerSource& timerSource() {
    static mvTimerSource source;
    return source;
}

double secondsSince(int64_t reading) {
    return double(readTimerCounter() - reading) / double(getTimerFrequency());
}

unsigned char foldCase(char c) {
    return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

// Case-folded order, byte-wise among names that fold alike, so every machine agrees.
bool foldedLess(const std::string& a, const std::string& b) {
    const auto folded = [](char x, char y) { return foldCase(x) < foldCase(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) {
        return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) {
        return false;
    }
    return a < b;
}

std::vector<std::string> readSortedNames(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), foldedLess);
    return names;
}

// Each real directory entered, with the path it was entered by.
using mvVisitedDirectories = std::map<std::pair<dev_t, ino_t>, std::string>;

struct mvListing {
    std::string searchName;
    std::vector<std::string>& output;
    mvDirectoryAliases* aliases;
    mvVisitedDirectories visited;
};

// Records the real directory info describes as entered by relative; false when it was entered
// before, and relative is then an alias of the path it was entered by.
bool markVisited(const std::string& relative, const struct stat& info, mvListing& listing) {
    const auto [entered, isNew] = listing.visited.try_emplace({info.st_dev, info.st_ino}, relative);
    if (!isNew && listing.aliases) listing.aliases->emplace_back(relative, entered->second);
    return isNew;
}

void listInto(const std::string& base, const std::string& relative, bool recursive, mvListing& listing) {
    for (const std::string& name : readSortedNames(base + relative)) {
        if (!matchesWildcard(name, listing.searchName)) {
            continue;
        }
        const std::string path = base + relative + name;
        struct stat info{};
        if (stat(path.c_str(), &info) != 0) {
            continue;  // dangling link or vanished entry
        }
        // Only regular files: a FIFO or device would block or never end when read.
        if (S_ISREG(info.st_mode)) {
            listing.output.push_back(relative + name);
        } else if (S_ISDIR(info.st_mode) && recursive && markVisited(relative + name + "/", info, listing)) {
            listInto(base, relative + name + "/", true, listing);
        }
    }
}

std::string& clipboardStore() {
    static std::string store;
    return store;
}

bool headlessSwitch = false;

// The environment entry that makes a started engine a message box process.
constexpr const char* MESSAGE_BOX_VARIABLE = "MV_MESSAGE_BOX_PROCESS";
bool boxProcesses = false;

// While a box is up the window must not hold the mouse: the box would get no pointer.
class mvMouseRelease {
public:
    mvMouseRelease() {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
        active = true;
        relative = SDL_GetRelativeMouseMode();
        grabbed = SDL_GetGrabbedWindow();
        SDL_SetRelativeMouseMode(SDL_FALSE);
        if (grabbed) SDL_SetWindowGrab(grabbed, SDL_FALSE);
        cursorShown = SDL_ShowCursor(SDL_ENABLE);
    }
    ~mvMouseRelease() {
        if (!active) return;
        SDL_ShowCursor(cursorShown);
        if (grabbed) SDL_SetWindowGrab(grabbed, SDL_TRUE);
        SDL_SetRelativeMouseMode(relative);
    }
    mvMouseRelease(const mvMouseRelease&) = delete;
    mvMouseRelease& operator=(const mvMouseRelease&) = delete;

private:
    bool active = false;
    SDL_bool relative = SDL_FALSE;
    SDL_Window* grabbed = nullptr;
    int cursorShown = SDL_ENABLE;
};

bool showBoxHere(const std::string& text, const std::string& caption) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, latin1ToUtf8(caption).c_str(),
                                    latin1ToUtf8(text).c_str(), nullptr) == 0;
}

// Runs a box process and waits for it; true when the box was shown and closed, or taken away
// by an interrupt. The process gets a process group of its own, so that the kill also reaches
// a helper process that SDL may fork for the box.
bool runMessageBox(const std::string& text, const std::string& caption) {
    if (interruptRequested()) return true;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(MESSAGE_BOX_VARIABLE) + "=1");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string captionArg = caption;
    std::string textArg = text.substr(0, text.find('\0'));
    char* argv[] = {program.data(), captionArg.data(), textArg.data(), nullptr};

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawnError =
        posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) return false;

    // Polled, so that a signal between two looks cannot leave the wait hanging.
    constexpr timespec POLL_PAUSE{0, 20 * 1000000};
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done == -1 && errno != EINTR) return false;
        if (interruptRequested()) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
            return true;
        }
        nanosleep(&POLL_PAUSE, nullptr);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A box in a process of its own, with the mouse let go meanwhile.
bool showBoxInProcess(const std::string& text, const std::string& caption) {
    const mvMouseRelease release;
    return runMessageBox(text, caption);
}

bool hasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

void setTimerCounter(std::function<int64_t()> counter, int64_t frequency) {
    mvTimerSource& source = timerSource();
    if (counter) {
        source.counter = std::move(counter);
        source.frequency = std::max<int64_t>(frequency, 1);
    } else {
        source = mvTimerSource{};
    }
}

int64_t readTimerCounter() {
    return timerSource().counter();
}

int64_t getTimerFrequency() {
    return timerSource().frequency;
}

mvTimer startTimer() {
    return std::make_unique<mvTimerReading>(mvTimerReading{readTimerCounter()});
}

double lapTimer(mvTimer& timer) {
    if (!timer) {
        return 0.0;
    }
    const int64_t now = readTimerCounter();
    const double seconds = double(now - timer->count) / double(getTimerFrequency());
    timer->count = now;
    return seconds;
}

double peekTimer(const mvTimer& timer) {
    return timer ? secondsSince(timer->count) : 0.0;
}

double stopTimer(mvTimer& timer) {
    const double seconds = peekTimer(timer);
    timer.reset();
    return seconds;
}

void sleepMs(int32_t milliseconds) {
    // In slices on the monotonic clock, so that a quit request wakes the sleep: a signal cuts
    // the slice it arrives in short (nanosleep gives EINTR), a request between two looks at the
    // flag waits out one slice at most.
    constexpr int64_t SLICE_NS = 50 * 1000000;
    const int64_t end = readMonotonicClock() + int64_t(milliseconds) * 1000000;
    while (!quitRequested()) {
        const int64_t left = end - readMonotonicClock();
        if (left <= 0) {
            return;
        }
        const int64_t slice = std::min(left, SLICE_NS);
        const timespec pause{time_t(slice / MONOTONIC_FREQUENCY), long(slice % MONOTONIC_FREQUENCY)};
        nanosleep(&pause, nullptr);
    }
}

void configureHeap() {
#ifdef __GLIBC__
    // Blocks up to 32 MB come from the heap (the largest size glibc's own adaptive threshold
    // reaches), and up to 64 MB of free heap top is kept rather than trimmed.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    // Under a limit on the address space (ulimit -v) every thread shares the one heap: glibc
    // gives each thread that allocates a heap of its own, 64 MB of address space (128 MB while
    // it is aligned), and the renderer's threads (llvmpipe starts one per core) would spend a
    // limit that fits the game many times over before the game asks for any.
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
#endif
}

void configureStack(char** argv) {
#if MV_ADDRESS_SANITIZER
    constexpr rlim_t WANTED = 64 * 1024 * 1024;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= WANTED) {
        return;
    }
    const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? WANTED : std::min(WANTED, limit.rlim_max);
    if (raised <= limit.rlim_cur) {
        return;
    }
    limit.rlim_cur = raised;
    // The main thread's stack is laid out when the program starts: only a new start has it.
    // The raised limit is inherited, so the new start goes on from here.
    if (setrlimit(RLIMIT_STACK, &limit) == 0) {
        execv("/proc/self/exe", argv);
    }
#else
    (void)argv;
#endif
}

std::string withTrailingSlash(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return path;
    }
    return path + "/";
}

std::string executableDirectory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

bool matchesWildcard(std::string_view name, std::string_view pattern) {
    // Dynamic programming over (name position, pattern position), swept from the ends:
    // next[j] says whether pattern[j..] matches name[i + 1..], row[j] the same for name[i..].
    const size_t patternSize = pattern.size();
    std::vector<char> row(patternSize + 1, 0);
    std::vector<char> next(patternSize + 1, 0);

    // The empty rest of the name: "*" matches nothing, a '.' followed only by '*'s matches
    // the end of a name without a dot.
    row[patternSize] = 1;
    for (size_t j = patternSize; j-- > 0;) {
        if (pattern[j] == '*') {
            row[j] = row[j + 1];
        } else if (pattern[j] == '.') {
            const std::string_view rest = pattern.substr(j + 1);
            row[j] = !rest.empty() && rest.find_first_not_of('*') == std::string_view::npos;
        } else {
            row[j] = 0;
        }
    }
    for (size_t i = name.size(); i-- > 0;) {
        std::swap(row, next);
        row[patternSize] = 0;
        for (size_t j = patternSize; j-- > 0;) {
            const char p = pattern[j];
            if (p == '*') {
                row[j] = row[j + 1] || next[j];
            } else if (p == '?') {
                row[j] = next[j + 1];
            } else {
                row[j] = foldCase(p) == foldCase(name[i]) && next[j + 1];
            }
        }
    }
    return row[0] != 0;
}

std::vector<std::string> listFiles(const std::string& directory, bool recursive, const std::string& pattern,
                                   mvDirectoryAliases* aliases) {
    std::vector<std::string> output;
    listDirectoryInto(withTrailingSlash(directory), "", recursive, pattern, output, aliases);
    return output;
}

void listDirectoryInto(const std::string& base, const std::string& relative, bool recursive,
                       const std::string& pattern, std::vector<std::string>& output, mvDirectoryAliases* aliases) {
    const std::string top = base + relative;
    struct stat info{};
    if (stat(top.empty() ? "." : top.c_str(), &info) != 0) return;
    mvListing listing{"*" + pattern, output, aliases, {}};
    if (markVisited(relative, info, listing)) listInto(base, relative, recursive, listing);
}

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string utf8ToLatin1(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                            : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            ++i;  // stray continuation byte, invalid lead or cut sequence
            continue;
        }
        uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        static constexpr uint32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || codePoint < SMALLEST[length]) {
            ++i;  // malformed or overlong
            continue;
        }
        out += codePoint <= 0xFF ? static_cast<char>(codePoint) : '?';
        i += length;
    }
    return out;
}

bool setClipboardText(const std::string& text) {
    const std::string plain = text.substr(0, text.find('\0'));
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return SDL_SetClipboardText(latin1ToUtf8(plain).c_str()) == 0;
    }
    clipboardStore() = plain;
    return true;
}

std::string getClipboardText() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return clipboardStore();
    }
    char* text = SDL_GetClipboardText();
    if (text == nullptr) {
        return {};
    }
    std::string result = utf8ToLatin1(text);
    SDL_free(text);
    return result;
}

void setHeadless(bool headless) {
    headlessSwitch = headless;
}

bool isHeadless() {
    return headlessSwitch || !hasDisplay();
}

void showMessage(const std::string& text, const std::string& caption) {
    if (!isHeadless() &&
        (boxProcesses ? showBoxInProcess(text, caption) : showBoxHere(text, caption))) {
        return;
    }
    if (caption == "Script output") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    if (!caption.empty()) {
        std::fprintf(stderr, "%s: ", caption.c_str());
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool isMessageBoxProcess() {
    const char* value = std::getenv(MESSAGE_BOX_VARIABLE);
    return value != nullptr && value[0] != '\0';
}

void showMessagesInOwnProcess() {
    boxProcesses = true;
}

void runMessageBoxProcess(int argc, const char* const* argv) {
    // No exit handlers: the process did nothing but show the box.
    _exit(argc >= 3 && showBoxHere(argv[2], argv[1]) ? 0 : 1);
}
