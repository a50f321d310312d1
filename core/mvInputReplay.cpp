// Parsing and pacing of replayed input.
#include "core/mvInputReplay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/mvInput.h"
#include "platform/mvMessageQueue.h"

namespace {

// Turns frame-numbered lines of text into input events and feeds them to the windows as the run
// advances. Loading reads the file, parses it line by line and installs the events, sorted by
// frame, in one state shared by the whole process. From then on beginReplayFrame counts frames,
// postReplayedInput posts what has fallen due, and takeReplayedMotion drains the pointer motion
// gathered by that posting. The frame has to be counted before a window pumps, or its events come
// out a frame late.
struct ReplayState {
    std::vector<mvReplayedInput> events;
    // Index of the first event not yet handed out. It only moves forward, so an event goes to one
    // window: the first that pumps once it is due.
    size_t next = 0;
    int64_t frame = 0;
    bool active = false;
    // Held in 64 bits because 1048576 moves of 100000 pixels add up to about 105 billion, far
    // beyond int32_t.
    int64_t dx = 0, dy = 0;
};

ReplayState& state() {
    static ReplayState replay;
    return replay;
}

// The whole of a regular file of at most MAX_INPUT_FILE_SIZE bytes; false with the reason for
// anything else (a folder, a device, a FIFO: O_NONBLOCK keeps a FIFO from blocking the open).
// The limit holds while reading too, for a file that grows meanwhile.
bool readInputFile(const std::string& path, std::string& content, std::string& reason) {
    // c_str() would end at an embedded null character, and open would then look up a shorter path
    // than the one given.
    if (path.find('\0') != std::string::npos) {
        reason = std::strerror(EINVAL);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info{};
    bool ok = fstat(fd, &info) == 0;
    reason = ok ? "" : std::strerror(errno);
    // Checked on the open descriptor rather than the path, so the answer concerns the very file
    // that is read below.
    if (ok && !S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        ok = false;
    }
    const std::string tooLarge = "larger than " + std::to_string(MAX_INPUT_FILE_SIZE >> 20) + " MB";
    if (ok && uint64_t(info.st_size) > MAX_INPUT_FILE_SIZE) {
        reason = tooLarge;
        ok = false;
    }
    // Only a size hint: the loop reads until end of file, whatever size was reported.
    if (ok) content.reserve(size_t(info.st_size));
    char chunk[65536];
    while (ok) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) reason = std::strerror(errno);
            // Zero bytes mean end of file and success; a negative count is a real failure, since
            // an interrupted read was retried above.
            ok = got == 0;
            break;
        }
        if (content.size() + size_t(got) > MAX_INPUT_FILE_SIZE) {
            reason = tooLarge;
            ok = false;
            break;
        }
        content.append(chunk, size_t(got));
    }
    ::close(fd);
    return ok;
}

// Cuts the next blank-separated word off the front of rest. An empty result means the line is used
// up, which parseLine relies on both to notice missing arguments and to refuse extra ones.
std::string_view nextWord(std::string_view& rest) {
    const size_t begin = rest.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(begin);
    // The last word has no blank after it; the search then gives npos, which min turns into the
    // length of the remainder.
    const size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

template <typename T> bool parseNumber(std::string_view word, T& value) {
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be used: from_chars reads 12 from "12x" and reports no error, but ptr
    // stops at the x. Empty words and values out of T's range fail through ec.
    return ec == std::errc() && ptr == word.data() + word.size();
}

// The message of a key or button going down or up; wheel "keys" turn one notch on "down".
bool keyMessage(int32_t code, bool down, mvWindowMessage& message) {
    uint32_t kind = down ? WM_KEYDOWN : WM_KEYUP;
    uint64_t wParam = 0;
    switch (code) {
    case KEY_MOUSE_LEFT: kind = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case KEY_MOUSE_MIDDLE: kind = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    case KEY_MOUSE_RIGHT: kind = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case KEY_MOUSE_WHEEL_UP:
    case KEY_MOUSE_WHEEL_DOWN:
        if (!down) return false;
        kind = WM_MOUSEWHEEL;
        // The notch sits in bits 16 to 31 as a signed 16-bit number. Without the step through
        // uint16_t, a downward turn would be sign-extended and fill the bits above as well.
        wParam = uint64_t(uint16_t(int16_t(code == KEY_MOUSE_WHEEL_UP ? WHEEL_DELTA : -WHEEL_DELTA))) << 16;
        break;
    default: break;
    }
    message = mvWindowMessage{0, kind, wParam, down ? 0 : (KEY_PREVIOUS_STATE | KEY_TRANSITION_STATE)};
    message.keyCode = mvKeyCode(code);
    return true;
}

std::string tooManyEvents() {
    return "more than " + std::to_string(MAX_INPUT_EVENTS) + " events";
}

// One line's events; the reason in error when it is malformed.
bool parseLine(std::string_view line, std::vector<mvReplayedInput>& out, std::string& error) {
    std::string_view rest = line;
    const std::string_view frameWord = nextWord(rest);
    // Blank lines and comments succeed without adding an event.
    if (frameWord.empty() || frameWord[0] == '#') return true;
    mvReplayedInput event;
    if (!parseNumber(frameWord, event.frame) || event.frame < 1) {
        error = "a frame number from 1 up must begin the line";
        return false;
    }
    const std::string_view verb = nextWord(rest);
    if (verb == "down" || verb == "up") {
        const std::string_view name = nextWord(rest);
        const int32_t code = findKeyCode(name);
        // A missing name arrives here as an empty word, matches no key and is refused in the same
        // way.
        if (code == KEY_UNDEFINED) {
            error = "unknown key name \"" + std::string(name) + "\"";
            return false;
        }
        if (!nextWord(rest).empty()) {
            error = "\"down\" and \"up\" take one key name";
            return false;
        }
        if (!keyMessage(code, verb == "down", event.message)) {
            error = "a wheel step has no \"up\"";
            return false;
        }
        out.push_back(event);
    } else if (verb == "type") {
        // The rest of the line after one blank, blanks included.
        const std::string_view text = rest.empty() ? rest : rest.substr(1);
        // Tested before anything is added, so one huge line cannot grow the list past the limit
        // first. With 1048570 events held, 6 more characters fit and 7 are refused. The min keeps
        // the unsigned subtraction from wrapping.
        if (text.size() > MAX_INPUT_EVENTS - std::min(out.size(), MAX_INPUT_EVENTS)) {
            error = tooManyEvents();
            return false;
        }
        for (const char c : text) {
            // Through uint8_t a byte such as 0xE9 becomes 233; a signed char would be
            // sign-extended to a huge wParam.
            event.message = mvWindowMessage{0, WM_CHAR, uint8_t(c), 0};
            out.push_back(event);
        }
    } else if (verb == "char") {
        int32_t code = -1;
        if (!parseNumber(nextWord(rest), code) || code < 0 || code > 255 || !nextWord(rest).empty()) {
            error = "\"char\" takes one code from 0 to 255";
            return false;
        }
        event.message = mvWindowMessage{0, WM_CHAR, uint64_t(code), 0};
        out.push_back(event);
    } else if (verb == "wheel") {
        int32_t notches = 0;
        if (!parseNumber(nextWord(rest), notches) || notches < -100 || notches > 100 || !nextWord(rest).empty()) {
            error = "\"wheel\" takes a number of notches from -100 to 100";
            return false;
        }
        // Two's complement in 16 bits: -2 notches become 65536 - 2 * WHEEL_DELTA.
        const uint64_t delta = uint16_t(int16_t(notches * WHEEL_DELTA));
        event.message = mvWindowMessage{0, WM_MOUSEWHEEL, delta << 16, 0};
        out.push_back(event);
    } else if (verb == "activate") {
        int32_t on = -1;
        if (!parseNumber(nextWord(rest), on) || (on != 0 && on != 1) || !nextWord(rest).empty()) {
            error = "\"activate\" takes 0 or 1";
            return false;
        }
        event.message = mvWindowMessage{0, WM_ACTIVATEAPP, uint64_t(on), 0};
        out.push_back(event);
    } else if (verb == "move") {
        // The operands of || run from left to right, which is what takes the first word as dx, the
        // second as dy, and then checks that nothing follows.
        if (!parseNumber(nextWord(rest), event.dx) || !parseNumber(nextWord(rest), event.dy) ||
            !nextWord(rest).empty() || event.dx < -100000 || event.dx > 100000 || event.dy < -100000 ||
            event.dy > 100000) {
            error = "\"move\" takes two whole numbers of pixels";
            return false;
        }
        event.motion = true;
        out.push_back(event);
    } else {
        error = "unknown event \"" + std::string(verb) + "\"";
        return false;
    }
    return true;
}

} // namespace

bool parseInputReplay(std::string_view text, std::vector<mvReplayedInput>& events, std::string& error) {
    std::vector<mvReplayedInput> parsed;
    int64_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Drops the line with its newline. A last line without one has nothing at end + 1, and
        // removing more than is left would be undefined behaviour.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Accepts files with CRLF line ends; the carriage return would otherwise become part of
        // the last word or of typed text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string reason;
        bool sound = parseLine(line, parsed, reason);
        if (sound && parsed.size() > MAX_INPUT_EVENTS) {
            reason = tooManyEvents();
            sound = false;
        }
        if (!sound) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    // Handed over only after the last line has passed, so a failure leaves the caller's events as
    // they were.
    events = std::move(parsed);
    return true;
}

bool loadInputReplay(const std::string& path, std::string& error) {
    std::string content;
    std::string reason;
    if (!readInputFile(path, content, reason)) {
        error = "cannot read the input file \"" + path + "\": " + reason;
        return false;
    }
    std::vector<mvReplayedInput> events;
    if (!parseInputReplay(content, events, error)) {
        error = path + ", " + error;
        return false;
    }
    // Reached only when reading and parsing both succeeded; a failed load leaves an earlier replay
    // installed.
    setInputReplay(std::move(events));
    return true;
}

void setInputReplay(std::vector<mvReplayedInput> events) {
    const auto byFrame = [](const mvReplayedInput& a, const mvReplayedInput& b) { return a.frame < b.frame; };
    // Files are mostly written in frame order: the sort and its buffer are spared then.
    if (!std::is_sorted(events.begin(), events.end(), byFrame)) std::stable_sort(events.begin(), events.end(), byFrame);
    ReplayState& replay = state();
    // Resets the cursor, the frame count and any motion not yet taken together, so nothing of an
    // earlier replay leaks into this one.
    replay = ReplayState{};
    replay.events = std::move(events);
    replay.active = true;
}

void clearInputReplay() {
    state() = ReplayState{};
}

bool inputReplayActive() {
    return state().active;
}

void beginReplayFrame() {
    // The count starts at 0, so the first call after installing makes it frame 1, the lowest
    // number a line may carry.
    if (state().active) ++state().frame;
}

void postReplayedInput(uint32_t windowId) {
    ReplayState& replay = state();
    // Compares with <= so that events of frames in which no window pumped are delivered late
    // instead of lost: one for frame 60 still goes out if the next pump comes in frame 62.
    while (replay.next < replay.events.size() && replay.events[replay.next].frame <= replay.frame) {
        const mvReplayedInput& event = replay.events[replay.next++];
        if (event.motion) {
            // Motion is summed rather than queued: moves of 64 and -14 due together are taken as
            // 50.
            replay.dx += event.dx;
            replay.dy += event.dy;
            continue;
        }
        mvWindowMessage message = event.message;
        message.windowId = windowId;
        postMessage(message);
    }
}

void takeReplayedMotion(int32_t& dx, int32_t& dy) {
    ReplayState& replay = state();
    // Each move is bounded and a frame's sum saturates, so the int never overflows.
    dx = int32_t(std::clamp<int64_t>(replay.dx, INT32_MIN / 2, INT32_MAX / 2));
    dy = int32_t(std::clamp<int64_t>(replay.dy, INT32_MIN / 2, INT32_MAX / 2));
    // Cleared so that the next call does not hand out the same motion again; whatever the clamp
    // cut off is dropped too.
    replay.dx = 0;
    replay.dy = 0;
}
