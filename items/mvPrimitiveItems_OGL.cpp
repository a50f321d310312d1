// Primitive, points and shaded points items.
#define GL_GLEXT_PROTOTYPES
#include "items/mvPrimitiveItems_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "render/mvCamera.h"
#include "render/mvShaders_OGL.h"
#include "render/mvTextures_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"

namespace {

constexpr float PI = 3.14159265f;

void sendColor(const mvColor& color) {
    glColor4ub(color.r, color.g, color.b, color.a);
}

void sendVertex(const mvVector3& p) {
    glVertex3f(p.x, p.y, p.z);
}

// Culling off while a both-sided item draws; the state before comes back afterwards (a 2D
// viewport and the alpha pass draw with culling off and must keep it off).
class BothSidesScope {
public:
    // The state is read before it is changed. For an item that isn't both-sided, m_restoreCulling
    // stays false, so the destructor leaves culling as it is.
    explicit BothSidesScope(bool bothSides) {
        if (!bothSides) return;
        m_restoreCulling = glIsEnabled(GL_CULL_FACE);
        glDisable(GL_CULL_FACE);
    }
    ~BothSidesScope() {
        if (m_restoreCulling) glEnable(GL_CULL_FACE);
    }
    // A copy would run the destructor a second time and could turn culling back on while the item
    // is still drawing.
    BothSidesScope(const BothSidesScope&) = delete;
    BothSidesScope& operator=(const BothSidesScope&) = delete;

private:
    bool m_restoreCulling = false;
};

} // namespace

// ---- mvPrimitiveItem_OGL ----

mvPrimitiveItem_OGL::mvPrimitiveItem_OGL(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data,
                                         uint32_t itemFlags)
    : mvVideoItem_OGL(owner, device, true), countRef(&data->count), itemFlags(itemFlags),
      blendFlags(data->material.flags) {
    takeTexture(*data);
}

mvPrimitiveItem_OGL::~mvPrimitiveItem_OGL() {
    // The cache entry is given back by name, so textureName must match the name last passed to
    // acquire.
    if (mvTextures_OGL* textures = textureCache()) textures->release(textureName);
}

mvTextures_OGL* mvPrimitiveItem_OGL::textureCache() const {
    const mvVideo_OGL* video = liveDevice();
    return video ? video->textureCache : nullptr;
}

void mvPrimitiveItem_OGL::takeTexture(const mvPrimitiveData& data) {
    mvTextures_OGL* textures = textureCache();
    // Without a cache, the id and name already held stay as they are.
    if (!textures) return;
    const std::string name = data.material.texture[0];
    textureId = textures->acquire(name);
    textures->release(textureName);
    textureName = name;
}

// countRef points into data rather than copying the number, so data must stay alive until the item
// goes or another setData replaces it. Null leaves the item unchanged.
void mvPrimitiveItem_OGL::setData(mvPrimitiveData* data) {
    if (!data) return;
    takeTexture(*data);
    countRef = &data->count;
}

void mvPrimitiveItem_OGL::render() {
    if (count() <= 0) return;
    const bool in2DViewport = device->currentViewport && device->currentViewport->is2D;
    if (!(itemFlags & ITEM_TRANSPARENT) || in2DViewport) {
        draw();
        return;
    }
    // The key is fixed now, but the drawing comes later through renderTransparent, which reads the
    // count and arrays as they are by then.
    device->alphaList.append({alphaKey(), this});
}

// Squares order the same way as the distances themselves, so no root is needed. The distance is to
// the owner, so an item is sorted as a whole and not by its single points or vertices.
float mvPrimitiveItem_OGL::eyeDistanceSquared() const {
    return device->eyePosition.distanceSquared(owner->matrix().position());
}

float mvPrimitiveItem_OGL::alphaKey() const {
    return eyeDistanceSquared();
}

void mvPrimitiveItem_OGL::bindTexture() const {
    if (textureId) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textureId);
    } else {
        // Texturing is global GL state; left on, the texture of an item drawn earlier would show
        // on this one.
        glDisable(GL_TEXTURE_2D);
    }
}

void mvPrimitiveItem_OGL::setWhiteMaterial() {
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
}

// ---- mvDynamicPrimitiveItem_OGL ----

mvDynamicPrimitiveItem_OGL::mvDynamicPrimitiveItem_OGL(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data,
                                                       uint32_t itemFlags)
    : mvPrimitiveItem_OGL(owner, device, data, itemFlags), vertices(data->vertices) {
    // A later flag replaces an earlier one.
    const int32_t n = data->count;
    struct Primitive {
        uint32_t flag;
        uint32_t glMode;
        int32_t polygons;
    };
    const Primitive primitives[] = {
        {ITEM_QUADS, GL_QUADS, n / 2},
        {ITEM_QUAD_STRIP, GL_QUAD_STRIP, n - 2},
        {ITEM_LINES, GL_LINES, n / 2},
        {ITEM_LINE_STRIP, GL_LINE_STRIP, n - 1},
    };
    for (const Primitive& primitive : primitives) {
        if (!(itemFlags & primitive.flag)) continue;
        glMode = primitive.glMode;
        // Short lists would go negative: a quad strip of 1 vertex gives 1 - 2 = -1, which becomes
        // 0.
        polygonCount = primitive.polygons < 0 ? 0 : primitive.polygons;
    }
}

void mvDynamicPrimitiveItem_OGL::setData(mvPrimitiveData* data) {
    if (!data) return;
    mvPrimitiveItem_OGL::setData(data);
    // Only the pointer is taken. It has to change together with the count pointer set by the base
    // call, or draw would walk one array with the count of another.
    vertices = data->vertices;
}

void mvDynamicPrimitiveItem_OGL::draw() {
    const int32_t n = count();
    // The count is checked again because a queued item draws later than render() tested it.
    if (glMode == NO_PRIMITIVE || n <= 0 || !vertices) return;
    const bool is2D = itemFlags & ITEM_2D;
    BothSidesScope sides(itemFlags & ITEM_BOTH_SIDES);
    setWhiteMaterial();
    if (!is2D) device->shaderCache->unbind();
    // The owner's matrix is multiplied on top of the current one, and the pop at the end keeps it
    // from moving whatever is drawn next.
    glPushMatrix();
    glMultMatrixf(owner->matrix().m);
    bindTexture();
    // With lighting on, this lets each vertex colour replace the material colour; otherwise the
    // white material would hide it.
    if (!is2D) glEnable(GL_COLOR_MATERIAL);
    glBegin(glMode);
    for (int32_t i = 0; i < n; ++i) {
        const mvVertex& vertex = vertices[i];
        // glVertex takes the colour, normal and texture coordinate current at that moment, so the
        // position has to be sent last.
        sendColor(vertex.color);
        if (!is2D) glNormal3f(vertex.normal.x, vertex.normal.y, vertex.normal.z);
        glTexCoord2f(vertex.u, vertex.v);
        sendVertex(vertex.position);
    }
    glEnd();
    if (!is2D) glDisable(GL_COLOR_MATERIAL);
    device->framePolygons += polygonCount;
    glPopMatrix();
}

// ---- mvDynamicPointsItem_OGL ----

mvDynamicPointsItem_OGL::mvDynamicPointsItem_OGL(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data,
                                                 uint32_t itemFlags)
    : mvPrimitiveItem_OGL(owner, device, data, itemFlags), points(data->points), pointSizeRef(&data->pointSize) {}

void mvDynamicPointsItem_OGL::setData(mvPrimitiveData* data) {
    if (!data) return;
    mvPrimitiveItem_OGL::setData(data);
    points = data->points;
    pointSizeRef = &data->pointSize;
}

// The result stays a square so that it compares with the keys of plain items. At distance 5 a
// plain cloud has key 25 and an additive one (5 - 1)^2 = 16, as if it were at distance 4.
float mvDynamicPointsItem_OGL::alphaKey() const {
    if (!(blendFlags & (MATERIAL_ADDITIVE | MATERIAL_ALPHA_ADDITIVE))) return eyeDistanceSquared();
    const float d = std::sqrt(eyeDistanceSquared()) - 1;
    return d * d;
}

float mvDynamicPointsItem_OGL::pointSpriteScale() const {
    const mvCamera* camera = device->currentCamera();
    if (!camera || !device->currentViewport) return 1;
    // Degrees / 360 * PI is half the angle in radians. With a field of view of 90, the tangent is
    // 1, so a height of 600 and a point size of 0.5 give 0.5 * 600 / 2 = 150.
    const float halfFov = camera->getFov() / 360 * PI;
    return *pointSizeRef * device->currentViewport->height / (2 * std::tan(halfFov));
}

void mvDynamicPointsItem_OGL::beginCloud() const {
    if (blendFlags & MATERIAL_ADDITIVE) glBlendFunc(GL_ONE, GL_ONE);
    if (blendFlags & MATERIAL_ALPHA_ADDITIVE) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    setWhiteMaterial();
}

void mvDynamicPointsItem_OGL::endCloud() const {
    glDisable(GL_COLOR_MATERIAL);
    // Two triangles per point, whether it was drawn as a sprite or as a quad.
    device->framePolygons += 2 * count();
    // This sets ordinary alpha blending instead of a saved state, and only if beginCloud changed
    // the function.
    if (blendFlags & (MATERIAL_ADDITIVE | MATERIAL_ALPHA_ADDITIVE)) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Unlike the vertex items, the cloud doesn't multiply in the owner's matrix: point positions are
// used as they are under the current matrix.
void mvDynamicPointsItem_OGL::draw() {
    if (!points) return;
    BothSidesScope sides(itemFlags & ITEM_BOTH_SIDES);
    beginCloud();
    device->shaderCache->unbind();
    bindTexture();
    // The tracked colours are chosen before the enable, because enabling copies the current colour
    // into them at once.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    if (device->pointSprites) drawSprites();
    else drawFacingQuads();
    endCloud();
}

void mvDynamicPointsItem_OGL::drawSprites() const {
    if (!device->currentViewport) return;
    const float scale = pointSpriteScale();
    // glPointSize isn't allowed between glBegin and glEnd, so each run gets its own pair. Sizes 1,
    // 1, 2 give the runs 0 to 2 and 2 to 3, the end excluded.
    forEachSizeRun(points, count(), [&](int32_t first, int32_t end, float size) {
        glPointSize(scale * size);
        glBegin(GL_POINTS);
        for (int32_t i = first; i < end; ++i) {
            sendColor(points[i].color);
            sendVertex(points[i].position);
        }
        glEnd();
    });
}

void mvDynamicPointsItem_OGL::drawFacingQuads() const {
    const mvVector3 view = device->viewVector.normalized();
    const mvVector3 right = view.cross({0, 1, 0}).normalized();
    // Looking along (0, 0, -1), right is (1, 0, 0) and this is (0, -1, 0), which points down the
    // screen. The corner order below relies on that; flipping the sign reverses the winding.
    const mvVector3 up = view.cross(right);
    const float pointSize = *pointSizeRef;
    const int32_t n = count();
    glBegin(GL_QUADS);
    for (int32_t i = 0; i < n; ++i) {
        const mvPoint& point = points[i];
        // Half the side of the square, as the corners lie at plus and minus s: point size 0.5 and
        // own size 2 give s = 1 and a square 2 wide.
        const float s = pointSize * point.size;
        const mvVector3 r = right * s, u = up * s, p = point.position;
        sendColor(point.color);
        glNormal3f(0, 0, 0);
        // Counter-clockwise as the camera sees it, so culling keeps the square.
        glTexCoord2f(0, 0);
        sendVertex(p + r + u);
        glTexCoord2f(0, 1);
        sendVertex(p + r - u);
        glTexCoord2f(1, 1);
        sendVertex(p - r - u);
        glTexCoord2f(1, 0);
        sendVertex(p - r + u);
    }
    glEnd();
}

// ---- mvDynamicShadedPointsItem_OGL ----

mvDynamicShadedPointsItem_OGL::mvDynamicShadedPointsItem_OGL(mvModule* owner, mvVideo_OGL* device,
                                                             mvPrimitiveData* data, uint32_t itemFlags)
    : mvDynamicPointsItem_OGL(owner, device, data, itemFlags) {
    takeShader(*data);
}

void mvDynamicShadedPointsItem_OGL::setData(mvPrimitiveData* data) {
    if (!data) return;
    mvDynamicPointsItem_OGL::setData(data);
    takeShader(*data);
}

void mvDynamicShadedPointsItem_OGL::loadShader(mvVideo_OGL& device, const mvPrimitiveData& data) {
    // The name must be chosen just as takeShader does, or another shader would be loaded ahead
    // than the item uses.
    device.selectMaterialShader(0, data.material.shader.empty() ? DEFAULT_SHADER : data.material.shader, false);
}

void mvDynamicShadedPointsItem_OGL::takeShader(mvPrimitiveData& data) {
    if (data.material.shader.empty()) data.material.shader = DEFAULT_SHADER;
    shader = device->selectMaterialShader(0, data.material.shader, false);
}

void mvDynamicShadedPointsItem_OGL::draw() {
    if (!points) return;
    BothSidesScope sides(itemFlags & ITEM_BOTH_SIDES);
    beginCloud();
    if (shader) device->shaderCache->bind(shader, owner);
    bindTexture();
    glEnable(GL_COLOR_MATERIAL);
    // The vertex shader now sets the size of each point, so points of mixed sizes fit in one
    // glBegin and need no runs.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    if (device->currentViewport) {
        // Only the common scale goes here, which a shader can read as gl_Point.size; the point's
        // own size travels with each vertex.
        glPointSize(pointSpriteScale());
        glBegin(GL_POINTS);
        const int32_t n = count();
        for (int32_t i = 0; i < n; ++i) {
            sendColor(points[i].color);
            glTexCoord1f(points[i].size);
            sendVertex(points[i].position);
        }
        glEnd();
    }
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    // Reached without a viewport too, since beginCloud may already have changed the blend
    // function.
    endCloud();
}
