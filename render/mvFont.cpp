// Bitmap fonts: glyph tables and text drawing.
#include "render/mvFont.h"

#include <GL/gl.h>

#include "core/mvBinary.h"
#include "core/mvMemoryFile.h"


float mvFont::charWidth(uint8_t c) const {
    const mvGlyph& g = glyphs[c];
    return g.h > 0 ? g.w / g.h : 0.0f;
}

float mvFont::textWidth(const char* text) const {
    float width = 0;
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
            if (const uint8_t* records = file.takeChunkBytes(child, GLYPH_TABLE_SIZE)) {
                for (int c = 0; c < 256; ++c) {
                    const uint8_t* record = records + 16 * c;
                    glyphs[c] = {loadLittleEndian<float>(record), loadLittleEndian<float>(record + 4),
                                 loadLittleEndian<float>(record + 8),
                                 loadLittleEndian<float>(record + 12)};
                }
            }
        }
        file.skipChunk(child);
    }
}

void mvFont::drawGlyph(uint8_t c) const {
    const mvGlyph& g = glyphs[c];
    float advance = g.w / g.h;
    glBegin(GL_QUADS);
    glTexCoord2f(g.u, g.v);
    glVertex2f(0, 0);
    glTexCoord2f(g.u, g.v + g.h);
    glVertex2f(0, 1);
    glTexCoord2f(g.u + g.w, g.v + g.h);
    glVertex2f(advance, 1);
    glTexCoord2f(g.u + g.w, g.v);
    glVertex2f(advance, 0);
    glEnd();
    glTranslatef(advance, 0, 0);
}

namespace {

void drawBox(float advance, mvColor background, mvColor colour) {
    glDisable(GL_TEXTURE_2D);
    glColor4ub(background.r, background.g, background.b, background.a);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(0, 1);
    glVertex2f(advance, 1);
    glVertex2f(advance, 0);
    glEnd();
    glColor4ub(colour.r, colour.g, colour.b, colour.a);
    glEnable(GL_TEXTURE_2D);
}

} // namespace

int32_t mvFont::drawText(const char* text, mvColor colour, mvColor background, float startX,
                         bool colourCodes) const {
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4ub(colour.r, colour.g, colour.b, colour.a);
    int32_t quads = 0;
    mvColor current = colour;
    float x = 0, y = 0; // where the GL origin stands, relative to the text's origin
    auto emit = [&](const mvTextGlyph& glyph) {
        if (!(glyph.colour == current)) {
            current = glyph.colour;
            glColor4ub(current.r, current.g, current.b, current.a);
        }
        glTranslatef(glyph.x - x, glyph.y - y, 0);
        if (background.a != 0) {
            drawBox(glyph.advance, background, current);
            ++quads;
        }
        drawGlyph(glyph.code);
        ++quads;
        x = glyph.x + glyph.advance;
        y = glyph.y;
    };
    float endX = 0, endY = 0;
    layoutText(text, colour, startX, colourCodes, emit, endX, endY);
    glTranslatef(endX - x, endY - y, 0);
    return quads;
}
