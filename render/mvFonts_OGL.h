// The font cache of the video device: each font directory loaded once, by name, with its image
// from the texture cache and its glyph table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/mvModule.h"
#include "render/mvFont.h"

class mvTextures_OGL;

class mvFonts_OGL : public mvModule {
public:
    // Style names by style index; every caller in the engine passes 0.
    static constexpr const char* FONT_STYLES[] = {"normal"};

    // textures is the video device's texture cache, which gives the font images.
    mvFonts_OGL(mvModule* owner, mvTextures_OGL* textures);
    const char* className() const override { return "mvFonts_OGL"; }

    // The font cached under name, whatever style it was loaded with; loaded on a miss. Never
    // null.
    mvFont* getFont(const std::string& name, int32_t style);
    // Loads "<name>/<style>.dds" and "<name>/<style>.font" and caches the font under name, also
    // when its files are missing (missing glyphs are uncovered codes). An unknown style is 0.
    mvFont* loadFont(const std::string& name, int32_t style);

private:
    std::map<std::string, std::unique_ptr<mvFont>> m_cache;
    mvTextures_OGL* m_textures;
};
