// Reading glyph tables from ".font" chunk files, malformed ones included.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "core/mvBinary.h"
#include "core/mvMemoryFile.h"
#include "render/mvFont.h"
#include "support/mvDataFiles.h"

namespace {

// A glyph table of `size` bytes whose record c is (c, 1 + tag, 2, 4) until the bytes run out.
std::vector<uint8_t> glyphTable(float tag, size_t size = mvFont::GLYPH_TABLE_SIZE) {
    // All 256 records of 16 bytes are written first, then the resize cuts the bytes to size, so
    // size 100 keeps six whole records and 4 bytes of the seventh. The cut comes before the chunk
    // is wrapped, so a short table is a well-formed chunk that is merely too small.
    std::vector<uint8_t> records;
    mvByteWriter w(records);
    for (int c = 0; c < 256; ++c) {
        w.writeF32(float(c));
        w.writeF32(1 + tag);
        w.writeF32(2);
        w.writeF32(4);
    }
    records.resize(size, 0);
    return chunkBytes(mvFont::GLYPH_TABLE_CHUNK, records);
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The font starts zeroed, so a glyph still at height 0 afterwards was not read from the bytes.
mvFont readFont(const std::vector<uint8_t>& bytes) {
    mvMemoryFile file(bytes.data(), bytes.size());
    mvFont font;
    font.readFontFile(file);
    return font;
}

struct TableCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // Shows up as v = 1 + tag, which tells which of several tables the font ended up with.
    float tag; // < 0: no glyph read
};

TEST(FontTable, ReadsTheGlyphTableOfTheFontChunk) {
    const uint32_t FONT = mvFont::FONT_CHUNK;
    std::vector<uint8_t> other = chunkBytes(0x03020000, {1, 2, 3, 4, 5});
    std::vector<uint8_t> oversized = glyphTable(0);
    mvByteWriter(oversized).writeU32(0); // four bytes beyond the table
    // A chunk's size stands at offset 4, after its id. Appending bytes does not change it, so it
    // is raised by hand before the table is wrapped in its parent.
    storeLittleEndian<uint32_t>(oversized.data() + 4, mvFont::GLYPH_TABLE_SIZE + 4);
    std::vector<uint8_t> lying = chunkBytes(FONT, glyphTable(0));
    // Offset 12 is the child's size: 8 bytes of parent header, then the child's 4-byte id.
    storeLittleEndian<uint32_t>(lying.data() + 12, 0xFFFFFFF0); // child claims more than there is
    std::vector<uint8_t> cutShort = chunkBytes(FONT, glyphTable(0));
    // Both headers still claim the full table, but after their 16 bytes only 1984 remain, which is
    // 124 records.
    cutShort.resize(2000);
    const TableCase cases[] = {
        {"plain", chunkBytes(FONT, glyphTable(0)), 0},
        {"after other children", chunkBytes(FONT, join({other, glyphTable(5)})), 5},
        {"last table wins", chunkBytes(FONT, join({glyphTable(1), other, glyphTable(2)})), 2},
        {"short table is not read", chunkBytes(FONT, glyphTable(0, 4095)), -1},
        {"short table leaves the earlier one", chunkBytes(FONT, join({glyphTable(3), glyphTable(0, 100)})), 3},
        {"longer table: first 4096 bytes", chunkBytes(FONT, oversized), 0},
        {"not a font chunk", chunkBytes(0x02000000, glyphTable(0)), -1},
        {"font chunk second", join({chunkBytes(0x01, {}), chunkBytes(FONT, glyphTable(0))}), -1},
        {"table outside a font chunk", glyphTable(0), -1},
        {"child larger than its parent", lying, -1},
        {"cut short", cutShort, -1},
        {"empty", {}, -1},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        mvFont font = readFont(c.bytes);
        if (c.tag < 0) {
            for (int g = 0; g < 256; ++g) ASSERT_EQ(0, font.glyphs[g].h) << g;
            continue;
        }
        for (int g = 0; g < 256; ++g) {
            // Exact comparison works because small whole numbers have exact floats.
            ASSERT_EQ(float(g), font.glyphs[g].u);
            ASSERT_EQ(1 + c.tag, font.glyphs[g].v);
            ASSERT_EQ(2, font.glyphs[g].w);
            ASSERT_EQ(4, font.glyphs[g].h);
        }
    }
}

TEST(FontTable, ShippedFontCoversPrintableCodesOnly) {
    const char* source = std::getenv("MV_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/data/fonts/verdana/normal.font",
                     std::ios::binary);
    // A file that does not open gives no bytes and so a zeroed font: the zero widths below would
    // still pass, and the printable codes are what fails.
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    mvFont font = readFont(bytes);
    for (int c : {0, 4, 9, 10, 31, 127, 0x81}) EXPECT_EQ(0, font.charWidth(uint8_t(c))) << c;
    // The + 0 turns each char into an int, since the list needs a single element type.
    for (int c : {32, 'H' + 0, 'e' + 0, 'l' + 0, 'o' + 0, '~' + 0, 0x80, 0xE9, 0xFF}) {
        const mvGlyph& g = font.glyphs[c];
        EXPECT_GT(g.h, 0) << c;
        EXPECT_GT(font.charWidth(uint8_t(c)), 0.1f) << c;
        // The glyph's rectangle has to stay within the texture, whose coordinates run from 0 to 1.
        EXPECT_TRUE(g.u >= 0 && g.v >= 0 && g.u + g.w <= 1 && g.v + g.h <= 1) << c;
    }
    EXPECT_GT(font.charWidth('W'), font.charWidth('i'));
}

} // namespace
