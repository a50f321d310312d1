// Bitmap fonts: a glyph table of 256 rectangles in a font image, and text drawn as one
// textured quad per glyph, one unit high, with colour codes, tab stops, line breaks and an
// optional box behind each glyph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/mvColor.h"
#include "render/mvRenderRecords.h"

struct mvChunk;
class mvMemoryFile;

// A glyph's rectangle in texture coordinates: (u, v) its upper left corner, w and h its size.
struct mvGlyph {
    float u = 0;
    float v = 0;
    float w = 0;
    float h = 0;
};

// Text control bytes.
inline constexpr uint8_t TEXT_COLOUR_CODE = 4; // followed by eight hex digits of colour text
inline constexpr uint8_t TEXT_TAB = 9;
inline constexpr uint8_t TEXT_NEWLINE = 10;
inline constexpr float TEXT_TAB_WIDTH = 3.0f;
inline constexpr float TEXT_LINE_HEIGHT = 1.25f;

// One placed character of a laid-out text, byte `index` of it, at pen position (x, y) in glyph
// units (y grows downward): a glyph of width `advance` in `colour`, or a tab (code TEXT_TAB),
// which takes the room from the pen to its stop (`advance` below 0 when the stop lies left of
// the pen) and draws nothing.
struct mvTextGlyph {
    uint8_t code;
    size_t index;
    float x;
    float y;
    float advance;
    mvColor colour;
};

// The part of a glyph's cell to draw, in fractions of its width and height.
struct mvGlyphPart {
    float left = 0;
    float top = 0;
    float right = 1;
    float bottom = 1;
};

class mvFont {
public:
    // Chunk ids of a ".font" file: the font chunk holding the glyph table of 256 records.
    static constexpr uint32_t FONT_CHUNK = 0x03000000;
    static constexpr uint32_t GLYPH_TABLE_CHUNK = 0x03010000;
    static constexpr uint32_t GLYPH_TABLE_SIZE = 256 * 16;

    int32_t style = 0;
    uint32_t texture = 0;
    // Zeroed until a glyph table is read: a code the font does not cover has height 0.
    mvGlyph glyphs[256] = {};

    // Width of glyph c in glyph units (w / h); 0 for a glyph of height 0 or less, which is
    // neither drawn nor advanced over.
    float charWidth(uint8_t c) const;
    // Sum of charWidth over every byte of the text up to its 0 byte, control bytes included (so
    // a text with colour codes measures wider than it draws). 0 for null.
    float textWidth(const char* text) const;

    // Reads a ".font" file: when its first top-level chunk is a font chunk, its glyph table.
    void readFontFile(mvMemoryFile& file);
    // Reads the children of a font chunk (its header just read from file): the last glyph
    // table child of 4096 bytes or more fills `glyphs`; other children are skipped.
    void readGlyphTable(mvMemoryFile& file, mvChunk& font);

    // The one layout of a text, which drawing, carets, highlights and hit tests all take: calls
    // emit(mvTextGlyph) for every glyph drawText draws and every tab, in text order, over the
    // bytes before `end` (the text ends at its 0 byte all the same), and sets (endX, endY) to
    // the pen position after them. An emit that returns false ends the walk. With colourCodes
    // on, a colour code sets the colour (its alpha scaled by colour's); its eight characters are
    // skipped either way, and a code cut off by the end ends the walk. With a clip, the walk ends
    // at the first line that starts at or below its bottom, and the glyphs of a line from its
    // right edge on up to the line's next tab are passed over unseen (the pen then stands where
    // they began): what shows costs, not what lies beyond the clip.
    template <typename Emit>
    void layoutText(const char* text, mvColor colour, float startX, bool colourCodes, Emit&& emit,
                    float& endX, float& endY, const mvTextClip& clip = {}, size_t end = SIZE_MAX) const;

    // The given part of one glyph's cell with its top left at (x, y), inside glBegin(GL_QUADS).
    void drawGlyph(uint8_t c, float x, float y, const mvGlyphPart& part = {}) const;
    // Draws the text from the current GL origin with the font texture bound; a background with
    // alpha above 0 puts a box behind every glyph. Only the glyphs of the shown bytes, and of
    // those only what lies inside the clip (glyph units, relative to the GL origin, y growing
    // downward), are drawn, glyphs across its edges cut; each stands where the whole text lays
    // it out. Returns the number of quads drawn; the GL origin stays where it was.
    int32_t drawText(const char* text, mvColor colour, mvColor background, float startX,
                     bool colourCodes, const mvTextClip& clip = {}, const mvTextRange& shown = {}) const;
};

namespace mvTextLayoutDetail {
// Hands a placed character to emit; false when emit asks to end the walk.
template <typename Emit> bool hand(Emit& emit, const mvTextGlyph& glyph) {
    if constexpr (std::is_void_v<std::invoke_result_t<Emit&, const mvTextGlyph&>>) {
        emit(glyph);
        return true;
    } else {
        return emit(glyph);
    }
}
} // namespace mvTextLayoutDetail

template <typename Emit>
void mvFont::layoutText(const char* text, mvColor colour, float startX, bool colourCodes,
                        Emit&& emit, float& endX, float& endY, const mvTextClip& clip, size_t end) const {
    float pen = startX;
    float line = 0;
    float tab = 0;
    mvColor current = colour;
    if (line >= clip.bottom) text = nullptr;
    for (size_t i = 0; text && i < end && text[i]; ++i) {
        const uint8_t b = uint8_t(text[i]);
        if (b == TEXT_COLOUR_CODE) {
            mvColor coded;
            // Fewer than eight characters follow before the end.
            if (end - i <= 8 || !coded.parseHex(text + i + 1)) break;
            if (colourCodes) current = coded.withAlpha(uint8_t((coded.a * colour.a) / 256));
            i += 8;
        } else if (b == TEXT_TAB) {
            // Tab stops count over the whole text, whatever the pen position was.
            tab += TEXT_TAB_WIDTH;
            if (!mvTextLayoutDetail::hand(emit, mvTextGlyph{b, i, pen, line, tab - pen, current})) break;
            pen = tab;
        } else if (b == TEXT_NEWLINE) {
            pen = 0;
            line += TEXT_LINE_HEIGHT;
            if (line >= clip.bottom) break;
        } else {
            if (pen >= clip.right) continue;
            if (!(glyphs[b].h > 0)) continue;
            const float advance = glyphs[b].w / glyphs[b].h;
            if (!mvTextLayoutDetail::hand(emit, mvTextGlyph{b, i, pen, line, advance, current})) break;
            pen += advance;
        }
    }
    endX = pen;
    endY = line;
}
