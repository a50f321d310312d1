// The post-effect base: capture and plain copy.
#include "render/mvPostEffect_OGL.h"

#include <GL/gl.h>

#include "core/mvMathUtil.h"

void mvPostEffect_OGL::beginCapture() {
    if (sceneTarget) sceneTarget->begin();
}

void mvPostEffect_OGL::endCapture() {
    if (sceneTarget) sceneTarget->end();
}

void mvPostEffect_OGL::setUpPass(int32_t x, int32_t y, int32_t width, int32_t height, float aspect) {
    glViewport(x, y, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is aspect and top is 0, so y grows downward: an 800 by 600 rectangle has y from 0 to
    // 0.75.
    glOrtho(0, 1, aspect, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Enabling GL_TEXTURE_2D affects the active unit only, so unit 0 is selected first.
    glActiveTexture(GL_TEXTURE0);
    // The quad's corners run clockwise on screen, a back face under GL's default winding, so
    // culling could drop it.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DITHER);
    glEnable(GL_TEXTURE_2D);
}

// Reads sceneTarget unchecked, so the caller must make sure there is one, as draw does.
void mvPostEffect_OGL::drawQuad(float aspect) const {
    // A picture 800 wide in a target 1024 wide gives s = 0.78125, which leaves out the unused
    // columns. A target of zero size gives 0 instead of a division by zero.
    const float s = sceneTarget->width > 0 ? captureWidth / sceneTarget->width : 0.0f;
    const float t = sceneTarget->height > 0 ? captureHeight / sceneTarget->height : 0.0f;
    // s, t, x, y, z per vertex; the top of the quad (y = 0) shows the picture's top row.
    const GLfloat quad[] = {
        0, t, 0, 0, 0, //
        s, t, 1, 0, 0, //
        s, 0, 1, aspect, 0, //
        0, 0, 0, aspect, 0, //
    };
    // This call also enables the two client arrays, which are turned off after drawing so that
    // later draws do not read the local quad.
    glInterleavedArrays(GL_T2F_V3F, 0, quad);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void mvPostEffect_OGL::draw(float x, float y, float width, float height) {
    // Written as !(width > 0) so that NaN is rejected as well as zero and negatives, before the
    // division by width.
    if (!sceneTarget || !(width > 0) || !(height > 0)) return;
    const float aspect = height / width;
    setUpPass(saturateToInt(x), saturateToInt(y), saturateToInt(width), saturateToInt(height), aspect);
    glColor4ub(255, 255, 255, 255);
    sceneTarget->bind();
    drawQuad(aspect);
    sceneTarget->release();
}
