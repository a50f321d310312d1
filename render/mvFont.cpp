// Bitmap fonts: glyph tables and text drawing.
#include "render/mvFont.h"

#include <GL/gl.h>

#include <algorithm>

#include "core/mvBinary.h"
#include "core/mvMemoryFile.h"


// Glyphs are drawn one unit high, so the width is the ratio of the sides: w 0.03 and h 0.06 give
// 0.5.
float mvFont::charWidth(uint8_t c) const {
    const mvGlyph& g = glyphs[c];
    return g.h > 0 ? g.w / g.h : 0.0f;
}

float mvFont::textWidth(const char* text) const {
    float width = 0;
    // Without the cast a signed char would index below the table: byte 0xE9 would become -23.
    for (const char* p = text; p && *p; ++p) width += charWidth(uint8_t(*p));
    return width;
}

void mvFont::readFontFile(mvMemoryFile& file) {
    mvChunk font;
    if (file.readChunkHeader(font, nullptr) && font.id == FONT_CHUNK) readGlyphTable(file, font);
}

void mvFont::readGlyphTable(mvMemoryFile& file, mvChunk& font) {
    mvChunk child;
    while (file.readChunkHeader(child, &font)) {
        if (child.id == GLYPH_TABLE_CHUNK) {
            // A null result, as for a child that is too short, leaves the glyphs read so far
            // unchanged.
            if (const uint8_t* records = file.takeChunkBytes(child, GLYPH_TABLE_SIZE)) {
                for (int c = 0; c < 256; ++c) {
                    // Each record is four floats in the order u, v, w, h, so the one for code 65
                    // starts at byte 1040.
                    const uint8_t* record = records + 16 * c;
                    glyphs[c] = {loadLittleEndian<float>(record), loadLittleEndian<float>(record + 4),
                                 loadLittleEndian<float>(record + 8),
                                 loadLittleEndian<float>(record + 12)};
                }
            }
        }
        // Runs whether or not the child was used, so the next header is read from the following
        // child.
        file.skipChunk(child);
    }
}

void mvFont::drawGlyph(uint8_t c, float x, float y, const mvGlyphPart& part) const {
    const mvGlyph& g = glyphs[c];
    // Needs a glyph of height above 0. The layout passes over the others before drawText gets
    // here.
    const float advance = g.w / g.h;
    const float left = x + part.left * advance, right = x + part.right * advance;
    const float top = y + part.top, bottom = y + part.bottom;
    // The same fractions cut the quad and its texture rectangle, so a clipped glyph is cropped
    // rather than squeezed.
    const float u0 = g.u + part.left * g.w, u1 = g.u + part.right * g.w;
    const float v0 = g.v + part.top * g.h, v1 = g.v + part.bottom * g.h;
    glTexCoord2f(u0, v0);
    glVertex2f(left, top);
    glTexCoord2f(u0, v1);
    glVertex2f(left, bottom);
    glTexCoord2f(u1, v1);
    glVertex2f(right, bottom);
    glTexCoord2f(u1, v0);
    glVertex2f(right, top);
}

namespace {

// A box behind a glyph's cell at (x, y), between batches of quads.
void drawBox(float x, float y, float advance, const mvGlyphPart& part, mvColor background, mvColor colour) {
    const float left = x + part.left * advance, right = x + part.right * advance;
    const float top = y + part.top, bottom = y + part.bottom;
    // The caller must have closed its batch, since GL does not allow this switch between glBegin
    // and glEnd. With texturing left on, the box would be filled from the font image.
    glDisable(GL_TEXTURE_2D);
    glColor4ub(background.r, background.g, background.b, background.a);
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, top);
    glEnd();
    // Puts back the text colour for the glyph that follows.
    glColor4ub(colour.r, colour.g, colour.b, colour.a);
    glEnable(GL_TEXTURE_2D);
}

// The part of a cell (left, top) .. (right, top + 1) inside the clip; false when none is.
bool visiblePart(float left, float right, float top, const mvTextClip& clip, mvGlyphPart& part) {
    const float bottom = top + 1;
    // The min and max allow for a cell of negative advance, and the negated test also rejects NaN
    // coordinates.
    if (!(std::max(left, right) > clip.left && std::min(left, right) < clip.right && bottom > clip.top &&
          top < clip.bottom))
        return false;
    part = mvGlyphPart();
    if (left >= clip.left && right <= clip.right && top >= clip.top && bottom <= clip.bottom) return true;
    const float width = right - left;
    if (!(width > 0)) return false;
    // A cell from 2 to 4 with the clip starting at 2.5 gives a left fraction of 0.25. The vertical
    // fractions need no division because a cell is one unit high.
    part.left = (std::max(left, clip.left) - left) / width;
    part.right = (std::min(right, clip.right) - left) / width;
    part.top = std::max(top, clip.top) - top;
    part.bottom = std::min(bottom, clip.bottom) - top;
    return true;
}

} // namespace

int32_t mvFont::drawText(const char* text, mvColor colour, mvColor background, float startX,
                         bool colourCodes, const mvTextClip& clip, const mvTextRange& shown) const {
    // An empty range returns before any GL state is touched.
    if (shown.from >= shown.to) return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4ub(colour.r, colour.g, colour.b, colour.a);
    int32_t quads = 0;
    mvColor current = colour;
    // One batch of quads for the text: a state change between glyphs (a translation) would make
    // the GL draw each glyph on its own, and llvmpipe's memory for those draws is handed back
    // and faulted in again every frame, several times what the glyphs cost.
    glBegin(GL_QUADS);
    auto emit = [&](const mvTextGlyph& glyph) {
        // Glyphs before the shown range are still laid out, so the pen and colour are right when
        // the range begins.
        if (glyph.code == TEXT_TAB || glyph.index < shown.from) return;
        mvGlyphPart part;
        if (!visiblePart(glyph.x, glyph.x + glyph.advance, glyph.y, clip, part)) return;
        if (!(glyph.colour == current)) {
            current = glyph.colour;
            glColor4ub(current.r, current.g, current.b, current.a);
        }
        if (background.a != 0) {
            // The box has to be drawn first to lie behind its glyph, which splits the batch. Each
            // such glyph counts as two quads.
            glEnd();
            drawBox(glyph.x, glyph.y, glyph.advance, part, background, current);
            glBegin(GL_QUADS);
            ++quads;
        }
        drawGlyph(glyph.code, glyph.x, glyph.y, part);
        ++quads;
    };
    float endX = 0, endY = 0;
    // The lambda returns nothing, so it never ends the walk early. The walk stops at shown.to, and
    // the final pen position is not used.
    layoutText(text, colour, startX, colourCodes, emit, endX, endY, clip, shown.to);
    glEnd();
    return quads;
}
