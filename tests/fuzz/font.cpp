// Fuzzes the font reader: a ".font" file read into a glyph table, then measured and laid out.
#include <cstddef>
#include <cstdint>

#include "core/mvMemoryFile.h"
#include "render/mvFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mvMemoryFile file(data, size);
    mvFont font;
    font.readFontFile(file);
    char text[257];
    for (int c = 1; c < 256; ++c) text[c - 1] = char(c);
    text[255] = '\0';
    volatile float width = font.textWidth(text);
    float endX = 0, endY = 0;
    int glyphs = 0;
    font.layoutText(text, mvColor(), 0, true, [&](const mvTextGlyph&) { ++glyphs; }, endX, endY);
    (void)width;
    return 0;
}
