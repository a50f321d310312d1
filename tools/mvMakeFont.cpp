// Renders a TrueType face into the engine's bitmap font format: "<dir>/normal.dds", a square
// atlas (white, coverage in alpha) with one padded cell per glyph, and "<dir>/normal.font",
// the glyph table (chunk 0x03000000 holding 0x03010000: 256 records u, v, w, h).
//   mvmakefont FONT.ttf DIRECTORY
// Character codes follow Windows-1252; codes without a character get height 0.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tools/mvDataWriter.h"
#include "tools/mvToolCommandLine.h"

namespace {

constexpr uint32_t FONT_CHUNK = 0x03000000;
constexpr uint32_t GLYPH_TABLE_CHUNK = 0x03010000;
constexpr int ATLAS_SIZE = 512; // square, so a glyph's w/h in texture units is its pixel aspect
constexpr int EM_PIXELS = 28;
// Transparent border around each cell, so the GL's mipmaps do not blend neighbouring glyphs
// until the third level.
constexpr int PAD = 4;

// What the tool writes in DIRECTORY: the style "normal" as the engine's fonts name it.
const std::string ATLAS_FILE = "normal.dds";
const std::string GLYPH_TABLE_FILE = "normal.font";

constexpr const char* USAGE = "Usage: mvmakefont FONT.ttf DIRECTORY   (writes DIRECTORY/normal.dds and normal.font)\n"
                              "       mvmakefont --help\n";

// Unicode code points of Windows-1252 codes 0x80 to 0x9F; 0 where the code has no character.
constexpr uint32_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// More than FreeType's working memory for a face and a rendered glyph.
constexpr size_t FREETYPE_ROOM = 4 * 1024 * 1024;

// FreeType's error, passed on; one that says the system refused memory is thrown as the tool's
// out-of-memory failure, never taken for a font without that glyph.
FT_Error checkMemory(FT_Error error) {
    if (FT_ERROR_BASE(error) == FT_Err_Out_Of_Memory) throwOutOfMemory();
    return error;
}

uint32_t codePoint(int code) {
    if (code < 32 || code == 127) return 0;
    if (code >= 0x80 && code < 0xA0) return CP1252_HIGH[code - 0x80];
    return uint32_t(code);
}

struct Glyph {
    float u = 0, v = 0, w = 0, h = 0;
};

class Atlas {
public:
    Atlas() : pixels_(size_t(ATLAS_SIZE) * ATLAS_SIZE * 4, 255) {
        for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 0;
    }

    // Reserves a cell of w x h pixels plus its border; false when the atlas is full.
    bool place(int w, int h, int& x, int& y) {
        if (penX_ + w + 2 * PAD > ATLAS_SIZE) {
            penX_ = 0;
            penY_ += h + 2 * PAD;
        }
        if (penY_ + h + 2 * PAD > ATLAS_SIZE || w + 2 * PAD > ATLAS_SIZE) return false;
        x = penX_ + PAD;
        y = penY_ + PAD;
        penX_ += w + 2 * PAD;
        return true;
    }

    void setCoverage(int x, int y, uint8_t alpha) {
        pixels_[(size_t(y) * ATLAS_SIZE + size_t(x)) * 4 + 3] = alpha;
    }

    const std::vector<uint8_t>& pixels() const { return pixels_; }

private:
    std::vector<uint8_t> pixels_;
    int penX_ = 0;
    int penY_ = 0;
};

// Copies the rendered bitmap into the cell at (cellX, cellY), the baseline `ascender` pixels
// below the cell top; ink outside the cell is cut off.
void blit(Atlas& atlas, const FT_GlyphSlot slot, int cellX, int cellY, int cellW, int cellH,
          int ascender) {
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        int y = ascender - slot->bitmap_top + int(row);
        if (y < 0 || y >= cellH) continue;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            int x = slot->bitmap_left + int(column);
            if (x < 0 || x >= cellW) continue;
            uint8_t coverage = bitmap.buffer[row * unsigned(std::abs(bitmap.pitch)) + column];
            atlas.setCoverage(cellX + x, cellY + y, coverage);
        }
    }
}

std::vector<uint8_t> glyphTable(const Glyph (&glyphs)[256]) {
    std::vector<uint8_t> records;
    for (const Glyph& g : glyphs) {
        appendF32(records, g.u);
        appendF32(records, g.v);
        appendF32(records, g.w);
        appendF32(records, g.h);
    }
    return makeChunk(FONT_CHUNK, makeChunk(GLYPH_TABLE_CHUNK, records));
}

int makeFont(int argc, char** argv) {
    std::string fontFile, dir;
    mvCommandLine table;
    table.addArgument("FONT.ttf", mvArgumentValue::inputFile(fontFile));
    table.addArgument("DIRECTORY", mvArgumentValue::fileName(dir));
    for (const std::string& output : {ATLAS_FILE, GLYPH_TABLE_FILE})
        table.addDistinctFileInFolder("DIRECTORY", dir, output, "FONT.ttf", fontFile);
    if (const std::optional<int> answered = readToolCommandLine(table, argc, argv, "mvmakefont", USAGE)) return *answered;
    // FreeType maps the font (or reads it into memory) and reports a refusal as a file it could
    // not open: it starts only with room for the font and its working memory, given back to it.
    std::error_code error;
    const uintmax_t fontSize = std::filesystem::file_size(fontFile, error);
    if (void* room = std::malloc(size_t(error ? 0 : fontSize) + FREETYPE_ROOM)) std::free(room);
    else throwOutOfMemory();
    FT_Library library;
    FT_Face face;
    if (checkMemory(FT_Init_FreeType(&library)) || checkMemory(FT_New_Face(library, fontFile.c_str(), 0, &face)) ||
        checkMemory(FT_Set_Pixel_Sizes(face, 0, EM_PIXELS))) {
        std::fprintf(stderr, "cannot load %s\n", fontFile.c_str());
        return 1;
    }
    int ascender = int(std::ceil(face->size->metrics.ascender / 64.0));
    int descender = int(std::floor(face->size->metrics.descender / 64.0));
    int cellH = ascender - descender;

    Atlas atlas;
    Glyph glyphs[256];
    for (int code = 0; code < 256; ++code) {
        uint32_t cp = codePoint(code);
        if (cp == 0 || FT_Get_Char_Index(face, cp) == 0) continue;
        if (checkMemory(FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))) continue;
        int cellW = std::max(1, int((face->glyph->advance.x + 32) >> 6));
        int x, y;
        if (!atlas.place(cellW, cellH, x, y)) {
            std::fprintf(stderr, "glyphs do not fit a %d x %d atlas\n", ATLAS_SIZE, ATLAS_SIZE);
            return 1;
        }
        blit(atlas, face->glyph, x, y, cellW, cellH, ascender);
        const float scale = 1.0f / ATLAS_SIZE;
        glyphs[code] = {x * scale, y * scale, cellW * scale, cellH * scale};
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The glyph table describes this atlas alone: both are written, or neither.
    return writeDataFiles({{dir + "/" + ATLAS_FILE, makeDdsBgra(ATLAS_SIZE, ATLAS_SIZE, atlas.pixels())},
                           {dir + "/" + GLYPH_TABLE_FILE, glyphTable(glyphs)}})
               ? 0
               : 1;
}

} // namespace

int main(int argc, char** argv) {
    return runTool("mvmakefont", makeFont, argc, argv);
}
