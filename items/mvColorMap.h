// mvColorMap: a raw RGB image that scripts sample by coordinates ("get" (u, v) answers the
// packed colour int of one texel). It draws nothing and does nothing per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/mvColor.h"
#include "engine/mvModule.h"

class mvColorMap : public mvModule {
public:
    // Most bytes of an image (as many as the largest file read whole).
    static constexpr int64_t MAX_BYTES = int64_t(1) << 28;

    // Bytes of the image of a map of this size: 0 (no image) for a side below 1, -1 for more
    // than MAX_BYTES.
    static int64_t imageBytes(int32_t width, int32_t height);

    // The root owns every colour map; the creator calls attachToOwner. The file (three bytes per
    // texel, red, green, blue, row after row, no header) is read whole through the data index; a
    // missing file is reported. Sizes below 1, or of more than MAX_BYTES, keep no buffer; texels
    // the file does not fill are black (0, 0, 0).
    mvColorMap(const std::string& path, int32_t width, int32_t height);

    const char* className() const override { return "mvColorMap"; }
    static const mvMembers<mvColorMap>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // The texel at column trunc((width - 1) u) and row trunc((height - 1) v), each clamped to
    // the image (NaN and products outside the int range give 0); opaque white without a buffer.
    mvColor get(float u, float v) const;

    bool hasData() const { return m_data != nullptr; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    int32_t m_width;
    int32_t m_height;
};

// The factory of the "colormap" builtin.
mvColorMap* createColorMap(const std::string& path, int32_t width, int32_t height);
