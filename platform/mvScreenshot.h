// PNG images of the frame: written with libpng's simplified API, at once or as the last frame
// a run swapped (frame capture).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width x height 8-bit RGB pixels, rows from the bottom up as GL reads them, as a PNG
// file. False with a message in error for a bad size, too little data, a path that is no
// regular file or a failed write; what was at the path then stays (platform/mvFileReplace.h).
bool writePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgbBottomUp,
              std::string& error);

// Reads width x height pixels from the lower left of the current context's draw buffer (the
// back buffer before the swap) and writes them as a PNG file.
bool writeScreenshot(const std::string& path, int32_t width, int32_t height, std::string& error);

// Frame capture: while on, every buffer swap first reads the back buffer, so that when the run
// ends the last frame it showed can be written (the --screenshot switch). Off by default; the
// read stalls the GL pipeline once a frame.
void setFrameCapture(bool on);
// Reads width x height pixels of the current context's back buffer into the capture when
// capture is on; the window calls it just before each swap. A failed read keeps the capture.
void captureFrame(int32_t width, int32_t height);
// Writes the last captured frame as a PNG file. False with a message in error when no frame was
// captured or the write fails.
bool writeCapturedFrame(const std::string& path, std::string& error);
// Whether a frame has been captured since capture was switched on.
bool hasCapturedFrame();

// Exit code of a run whose captured frame could not be written.
constexpr int EXIT_SCREENSHOT_FAILED = 73;
