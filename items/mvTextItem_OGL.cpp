// The 2D text item.
#include "items/mvTextItem_OGL.h"

#include <GL/gl.h>

#include <algorithm>
#include <limits>

#include "render/mvFont.h"
#include "render/mvFonts_OGL.h"
#include "render/mvVideo_OGL.h"

// The initialisers depend on the order of the member declarations: m_font reads m_fonts, which
// must be set before it. Without data the device's font cache is not read.
mvDynamic2DTextItem_OGL::mvDynamic2DTextItem_OGL(mvModule* owner, mvVideo_OGL* device, const mvTextData* data)
    : mvVideoItem_OGL(owner, device, true), m_textData(data),
      m_fonts(data ? device->fontCache : nullptr),
      m_font(m_fonts ? m_fonts->getFont(data->font, 0) : nullptr) {
    if (m_fonts) m_fonts->addRef();
}

mvDynamic2DTextItem_OGL::~mvDynamic2DTextItem_OGL() {
    // m_font belongs to the cache, so it must not be used once this reference is given back.
    if (m_fonts) m_fonts->release();
}

namespace {

// The span lo..hi of screen units in the units of a text drawn from `origin` at `scale`: what
// lies in it. A text squeezed to no size lies in it whole or not at all.
void glyphSpan(float lo, float hi, float origin, float scale, float& from, float& to) {
    constexpr float ALL = std::numeric_limits<float>::infinity();
    if (scale == 0) {
        const bool inside = lo <= origin && origin <= hi;
        from = inside ? -ALL : ALL;
        to = inside ? ALL : -ALL;
        return;
    }
    // For lo 100, hi 300, origin 100 and scale 2 the span is 0 to 100. A negative scale swaps the
    // ends, which min and max put back in order.
    const float a = (lo - origin) / scale, b = (hi - origin) / scale;
    from = std::min(a, b);
    to = std::max(a, b);
}

} // namespace

void mvDynamic2DTextItem_OGL::render() {
    if (!m_textData || !m_textData->text) return;
    glEnable(GL_TEXTURE_2D);
    if (!m_font) return;
    const mvTextData& data = *m_textData;
    // Colour codes are off for the shadow, so it is drawn in its one colour.
    if (data.shadow.a != 0) device->framePolygons += drawCopy(data.position + data.shadowOffset, data.shadow, false);
    device->framePolygons += drawCopy(data.position, data.colour, data.colourCodes);
}

int32_t mvDynamic2DTextItem_OGL::drawCopy(const mvVector3& at, mvColor colour, bool colourCodes) const {
    const mvTextData& data = *m_textData;
    glPushMatrix();
    // Moving before scaling keeps the position in screen units. glyphSpan undoes the same mapping,
    // so the clip handed to the font is in unscaled text units.
    glTranslatef(at.x, at.y, at.z);
    glScalef(data.scale.x, data.scale.y, data.scale.z);
    mvTextClip clip;
    glyphSpan(data.clip.left, data.clip.right, at.x, data.scale.x, clip.left, clip.right);
    glyphSpan(data.clip.top, data.clip.bottom, at.y, data.scale.y, clip.top, clip.bottom);
    const int32_t quads =
        m_font->drawText(data.text, colour, data.background, data.glyphStartX(), colourCodes, clip, data.shown);
    glPopMatrix();
    return quads;
}
