// The font cache.
#include "render/mvFonts_OGL.h"

#include <iterator>

#include "core/mvMemoryFile.h"
#include "render/mvTextures_OGL.h"

mvFonts_OGL::mvFonts_OGL(mvModule* owner, mvTextures_OGL* textures)
    : mvModule(owner), m_textures(textures) {}

// A cached font is returned without looking at style, so style only matters for the first request
// of a name.
mvFont* mvFonts_OGL::getFont(const std::string& name, int32_t style) {
    auto found = m_cache.find(name);
    if (found != m_cache.end()) return found->second.get();
    return loadFont(name, style);
}

mvFont* mvFonts_OGL::loadFont(const std::string& name, int32_t style) {
    // An index outside FONT_STYLES would read past the table. With its single entry, -1 and 1 both
    // become 0, and name "a" gives the base "a/normal".
    if (style < 0 || style >= int32_t(std::size(FONT_STYLES))) style = 0;
    auto font = std::make_unique<mvFont>();
    font->style = style;
    std::string base = name + "/" + FONT_STYLES[style];
    // The texture cache deletes the image itself when it goes; fonts never release it.
    if (m_textures) font->texture = m_textures->acquire(base + ".dds");
    mvMemoryFile file(base + ".font", true);
    font->readFontFile(file);
    mvFont* result = font.get();
    // Assigning over an existing entry deletes the font held there, so a direct call for a cached
    // name ends the life of pointers returned earlier for it.
    m_cache[name] = std::move(font);
    return result;
}
