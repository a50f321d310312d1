// A line or block of text in a 2D viewport, drawn with a bitmap font from the module's
// mvTextData, with an optional shadow copy under it.
#pragma once

#include "render/mvRenderRecords.h"
#include "render/mvVideoItem_OGL.h"

class mvFonts_OGL;

class mvDynamic2DTextItem_OGL : public mvVideoItem_OGL {
public:
    // Joins the owner's items and takes the font named by the data (style 0) from the device's
    // font cache; a later change of the font name has no effect. The item holds a reference on
    // the cache, so its font stays readable after the device goes (its module moved to another
    // window measures its text with it).
    mvDynamic2DTextItem_OGL(mvModule* owner, mvVideo_OGL* device, const mvTextData* data);
    ~mvDynamic2DTextItem_OGL() override;
    const char* className() const override { return "mvDynamic2DTextItem_OGL"; }

    // Draws at once: the shadow copy first when its colour is not fully transparent, then the
    // text with its colour codes. Nothing without text or font.
    void render() override;

    const mvTextData* textData() const override { return m_textData; }
    const mvFont* font() const override { return m_font; }

private:
    // One copy of the text at `at`, scaled by the data's scale; the number of quads drawn.
    int32_t drawCopy(const mvVector3& at, mvColor colour, bool colourCodes) const;

    const mvTextData* m_textData;
    // Held by a reference of the item; null without text data.
    mvFonts_OGL* m_fonts;
    const mvFont* m_font;
};
