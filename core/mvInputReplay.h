// Replayed input (the --input switch): frame-numbered lines of keys, characters, buttons, wheel
// turns, activation and pointer motion, handed to the windows through their own message
// dispatch so that window events and input targets behave as with real input.
//
//     # comment
//     60 down Up          key or button down, by its engine key name
//     120 up Up           key or button up
//     70 type ab          each character of the rest of the line typed
//     71 char 9           one character by its code (0 to 255)
//     80 wheel -2         wheel notches (positive: up)
//     90 activate 0       the window loses (0) or gains (1) the system focus
//     130 move 64 0       pointer motion in pixels, as the mouse capture hands it
//
// Frame 1 is the run's first frame; the lines of one frame keep their order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mvWindowMessage.h"

struct mvReplayedInput {
    int64_t frame = 0;
    bool motion = false;       // pointer motion (dx, dy) instead of a message
    mvWindowMessage message;   // its window id is set when posted
    int32_t dx = 0, dy = 0;
};

// False with "line N: <reason>" in error for a malformed line, or for the line that brings the
// events past MAX_INPUT_EVENTS; nothing is kept then.
bool parseInputReplay(std::string_view text, std::vector<mvReplayedInput>& events, std::string& error);
// Largest input file read (64 MB).
constexpr size_t MAX_INPUT_FILE_SIZE = size_t(64) << 20;
// Most events a replay holds, whatever its file's size: each typed character is one, and each
// takes some 56 bytes in memory.
constexpr size_t MAX_INPUT_EVENTS = size_t(1) << 20;

// Reads and parses the file and installs its events for the run. False with "cannot read the
// input file \"<path>\": <reason>" in error for a path that is not a readable regular file of
// at most MAX_INPUT_FILE_SIZE bytes (a folder, a device, a FIFO), or "<path>, line N: <reason>".
bool loadInputReplay(const std::string& path, std::string& error);
// Installs events (any order; a stable sort by frame keeps each frame's order) and restarts
// the frame count.
void setInputReplay(std::vector<mvReplayedInput> events);
// Removes the replay: the mouse capture reads the real pointer again.
void clearInputReplay();
// Whether a replay is installed: the mouse capture then takes its motion from it alone.
bool inputReplayActive();
// The frame loop: a frame begins.
void beginReplayFrame();
// A window's pump: posts the messages due by the current frame for that window, and adds their
// motion to what takeReplayedMotion hands out.
void postReplayedInput(uint32_t windowId);
// The replayed motion not yet taken, in pixels; (0, 0) when none.
void takeReplayedMotion(int32_t& dx, int32_t& dy);
