// Glowing mesh shader: occlusion-measured flares.
#define GL_GLEXT_PROTOTYPES
#include "items/mvMeshShaderGlow_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"

namespace {

// Draws a glowing material and turns how much of it is seen into the size and alpha of a flare.
// The steps depend on each other within a pass: renderOcclusionQuery notes in m_queried whether a
// query ran, measureGlow consumes that flag and leaves glowSize, and renderFlare reads glowSize.
// When measureGlow returns false, glowSize keeps its earlier value, so the result has to be
// checked first.
constexpr float MAX_FLARE_ALPHA = 224;
constexpr float MIN_FLARE_SIZE = 0.05f;

} // namespace

mvMeshShaderGlow_OGL::mvMeshShaderGlow_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial& material)
    : mvMeshShader_OGL(owner, device, material), glowColor(material.material.emission) {
    if (device->occlusionQuery) glGenQueries(1, &query);
}

mvMeshShaderGlow_OGL::~mvMeshShaderGlow_OGL() {
    if (query && liveDevice()) glDeleteQueries(1, &query);
}

void mvMeshShaderGlow_OGL::render() {
    device->glowList.append(this);
}

void mvMeshShaderGlow_OGL::renderOcclusionQuery() {
    m_queried = device->occlusionQuery != 0;
    if (m_queried && !query) glGenQueries(1, &query);
    beginDraw();
    if (m_queried) glBeginQuery(GL_SAMPLES_PASSED, query);
    glCallList(displayList);
    if (m_queried) glEndQuery(GL_SAMPLES_PASSED);
    glPopMatrix();
}

bool mvMeshShaderGlow_OGL::measureGlow() {
    const mvVector3 view = device->viewVector.normalized();
    const mvVector3 toGlow = owner->matrix().transformPoint(center) - device->eyePosition;
    const float c = toGlow.normalized().dot(view);
    const float g = device->viewSlope;
    if (m_queried) {
        // Cleared before the result is read, so a later call without a new query takes the
        // estimate below.
        m_queried = false;
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples); // waits for the result
        if (samples == 0 || c < 0) return false;
        const float reference = device->currentViewport ? std::max(1.0f, device->currentViewport->occlusionReference) : 1;
        const float half = c / 2;
        // With g 1, c 1, 200 samples and a reference of 100, half is 0.5 and the size is
        // sqrt(0.125 * 2) = 0.5.
        glowSize = std::sqrt(g * g * half * half * half * float(samples) / reference);
        return true;
    }
    if (!(c > 0)) return false;
    const mvVector3 extent = bounds.size();
    const float r = (extent.x + extent.y + extent.z) / 3;
    const float a = r / toGlow.length();
    // k fades the flare off the view axis: with g 1 it is 0.3 straight ahead, and it reaches 0
    // once the tangent of the angle is 0.5 above g.
    const float k = std::max(std::min((g - std::tan(std::acos(c))) * 0.2f + 0.1f, 1.0f), 0.0f);
    glowSize = std::sqrt(a * k * a);
    return true;
}

uint8_t mvMeshShaderGlow_OGL::flareAlpha(float glowSize) {
    const float alpha = 5000 * glowSize;
    if (!(alpha > 0)) return 0;
    return uint8_t(std::min(alpha, MAX_FLARE_ALPHA));
}

float mvMeshShaderGlow_OGL::flareSize(float glowSize) {
    const float size = 20 * glowSize;
    return size > MIN_FLARE_SIZE ? size : MIN_FLARE_SIZE;
}

void mvMeshShaderGlow_OGL::renderFlare() {
    const mvVector3 world = owner->matrix().transformPoint(center);
    const mvVector3 screen = device->screenMatrix.transformPoint(world);
    mvColor color = glowColor;
    color.a = flareAlpha(glowSize);
    device->drawFlare(screen.x, screen.y, flareSize(glowSize), color);
}
