// PNG images of the frame.
#include "platform/mvScreenshot.h"

#include <GL/gl.h>
#include <png.h>

#include <utility>

#include "platform/mvFileReplace.h"

namespace {

// Larger images are refused rather than allocated.
constexpr int64_t MAX_SIDE = 16384;

bool validSize(int32_t width, int32_t height, std::string& error) {
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) {
        error = "Invalid image size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    return true;
}

// Reads width x height pixels from the lower left of the current context's draw buffer.
bool readFrame(int32_t width, int32_t height, std::vector<uint8_t>& pixels, std::string& error) {
    if (!validSize(width, height, error)) {
        return false;
    }
    pixels.assign(size_t(width) * size_t(height) * 3, 0);
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
        // earlier errors are not this read's
    }
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glReadBuffer(GLenum(drawBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    if (glGetError() != GL_NO_ERROR) {
        error = "Could not read the frame";
        return false;
    }
    return true;
}

// The last frame read while capture is on.
struct mvCapturedFrame {
    bool on = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};
mvCapturedFrame capture;

}  // namespace

bool writePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgbBottomUp,
              std::string& error) {
    if (!validSize(width, height, error)) {
        return false;
    }
    const int64_t stride = int64_t(width) * 3;
    if (int64_t(rgbBottomUp.size()) < stride * height) {
        error = "Too little pixel data for a " + std::to_string(width) + "x" + std::to_string(height) + " image";
        return false;
    }
    std::string reason;
    if (!isReplaceableFile(path, reason)) {
        error = "Could not write \"" + path + "\": " + reason;
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // Encoded in memory first: the file is replaced whole only once every byte is there. The
    // first guess fits most frames; libpng says how much a frame that does not fit needs.
    std::vector<uint8_t> encoded(size_t(stride * height / 2) + 4096);
    bool done = false;
    for (int attempt = 0; attempt < 2 && !done; ++attempt) {
        png_alloc_size_t size = encoded.size();
        // A negative row stride starts at the last row: the bottom-up rows come out top-down.
        done = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgbBottomUp.data(),
                                         -png_int_32(stride), nullptr) != 0;
        if (!done && size <= encoded.size()) break;  // an error, not a small buffer
        encoded.resize(size);
    }
    if (!done) {
        error = "Could not write \"" + path + "\": " + image.message;
        png_image_free(&image);
        return false;
    }
    if (!replaceFileContent(path, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()),
                            reason)) {
        error = "Could not write \"" + path + "\": " + reason;
        return false;
    }
    return true;
}

bool writeScreenshot(const std::string& path, int32_t width, int32_t height, std::string& error) {
    std::vector<uint8_t> pixels;
    if (!readFrame(width, height, pixels, error)) {
        error += " for \"" + path + "\"";
        return false;
    }
    return writePng(path, width, height, pixels, error);
}

void setFrameCapture(bool on) {
    capture = mvCapturedFrame{};
    capture.on = on;
}

void captureFrame(int32_t width, int32_t height) {
    if (!capture.on) {
        return;
    }
    std::vector<uint8_t> pixels;
    std::string error;
    if (readFrame(width, height, pixels, error)) {
        capture.width = width;
        capture.height = height;
        capture.pixels = std::move(pixels);
    }
}

bool hasCapturedFrame() { return !capture.pixels.empty(); }

bool writeCapturedFrame(const std::string& path, std::string& error) {
    if (capture.pixels.empty()) {
        error = "No frame was drawn for \"" + path + "\"";
        return false;
    }
    return writePng(path, capture.width, capture.height, capture.pixels, error);
}
