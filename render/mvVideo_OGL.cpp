// The OpenGL video device: settings, factories and the drawing of viewports.
#define GL_GLEXT_PROTOTYPES
#include "render/mvVideo_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <utility>

#include "core/mvMathUtil.h"
#include "core/mvPrefetch.h"
#include "engine/mvMain.h"
#include "render/mvBloomEffect_OGL.h"
#include "render/mvCamera.h"
#include "render/mvFont.h"
#include "render/mvFonts_OGL.h"
#include "render/mvGLExtensions.h"
#include "render/mvItemFactories.h"
#include "render/mvMaterialShaders.h"
#include "render/mvPendingItem_OGL.h"
#include "render/mvPostEffect_OGL.h"
#include "render/mvProjection.h"
#include "render/mvShaders_OGL.h"
#include "render/mvTextures_OGL.h"
#include "render/mvVideoItem_OGL.h"
#include "render/mvViewport.h"
#include "render/mvWindow.h"
#include "script/mvValueFactory.h"

namespace {

constexpr float LIGHT_MODEL_AMBIENT[4] = {0.8f, 0.8f, 0.8f, 1.0f};
constexpr float POINT_ATTENUATION[3] = {0.5f, 0.25f, 0.25f};
constexpr float FOG_OFF_START = 1e30f;

void setViewport(float x, float y, float width, float height) {
    glViewport(saturateToInt(x), saturateToInt(y), saturateToInt(width), saturateToInt(height));
}

const char* const MSG_BEFORE_WINDOW =
    "The video device cannot be initialised before its window: the window's init initialises it!";

void reportUnavailable(const char* factory) {
    mvMain::errorMsg(std::string(factory) + ": render items are not available in this build");
}

// Items go only to modules still in the tree: a destroyed module would never delete them.
bool acceptsItems(const mvModule* owner) {
    return owner && !owner->isDestroyed();
}

// The item of kind that its family registered; reported as unavailable when none did. What the
// item's making reports (a texture, a font or a shader that cannot be read, a broken material)
// fires once the item is whole; null when those handlers freed it.
template <class Record>
mvVideoItem* makeItem(const char* factory, mvItemKind kind, mvModule* owner, mvVideo_OGL* device, Record* data,
                      uint32_t itemFlags) {
    const mvItemFactory<Record> make = mvItemFactories<Record>::find(kind);
    if (!make) {
        reportUnavailable(factory);
        return nullptr;
    }
    const mvHeldModule holdOwner(owner);
    const mvHeldModule holdDevice(device);
    const mvContextScope own(device->context);
    const uint64_t deletedBefore = mvVideoItem::deletedCount();
    mvMessageHold hold;
    mvVideoItem* item = make(owner, device, data, itemFlags);
    hold.deliver();
    if (!item || mvVideoItem::deletedCount() == deletedBefore) return item;
    if (owner->isDestroyed()) return nullptr;
    const std::vector<mvVideoItem*>& items = owner->videoItems();
    return std::find(items.begin(), items.end(), item) != items.end() ? item : nullptr;
}

} // namespace

mvVideo_OGL::mvVideo_OGL(mvModule* owner) : mvVideo(owner) {
    // Scripts may delete the children; the pointers stay valid for the items.
    textureCache = new mvTextures_OGL(this, &anisotropy);
    textureCache->attachToOwner();
    textureCache->addRef();
    textureCache->waitForOpening();
    fontCache = new mvFonts_OGL(this, textureCache);
    fontCache->attachToOwner();
    fontCache->addRef();
}

mvVideo_OGL::~mvVideo_OGL() {
    if (shaderCache) shaderCache->release();
    fontCache->release();
    static_cast<mvModule*>(textureCache)->release(); // the cache's own release takes a name
}

const mvMembers<mvVideo_OGL>& mvVideo_OGL::members() {
    using M = mvMember<mvVideo_OGL>;
    static const mvMembers<mvVideo_OGL> table(&mvVideo::members(), {
        M::property("anisotropy", [](mvVideo_OGL& d) { return makeVFloatPtr(&d.anisotropy, &d); },
                    [](mvVideo_OGL& d, mvVariant* v) { d.anisotropy = float(v->toInt()); }),
        M::property("shaders", [](mvVideo_OGL& d) { return makeVInt(d.glsl + 2 * d.cg); },
                    [](mvVideo_OGL& d, mvVariant* v) {
                        const int32_t number = v->toInt();
                        d.glsl = d.allowCapability(number & 1, d.m_offered.glsl);
                        d.cg = d.allowCapability(number & 2, d.m_offered.cg);
                    }),
        M::get("polyCount", [](mvVideo_OGL& d) { return makeVIntPtr(&d.polyCount, &d); }),
        M::property("nearPlane", [](mvVideo_OGL& d) { return makeVFloatPtr(&d.nearPlane, &d); },
                    [](mvVideo_OGL& d, mvVariant* v) { d.nearPlane = v->toFloat(); }),
        M::property("motionBlur", [](mvVideo_OGL& d) { return makeVFloatPtr(&d.motionBlur, &d); },
                    [](mvVideo_OGL& d, mvVariant* v) { d.motionBlur = v->toFloat(); }),
        M::property("hardwareSkinning", [](mvVideo_OGL& d) { return makeVBool(d.hardwareSkinning); },
                    [](mvVideo_OGL& d, mvVariant* v) {
                        d.hardwareSkinning = d.allowCapability(v->toBool(), d.m_offered.hardwareSkinning);
                    }),
        M::setter("occlusionQuery", [](mvVideo_OGL& d, mvVariant* v) {
            d.occlusionQuery = d.allowCapability(v->toBool(), d.m_offered.occlusionQuery);
        }),
        M::setter("pointSprites", [](mvVideo_OGL& d, mvVariant* v) {
            d.pointSprites = d.allowCapability(v->toBool(), d.m_offered.pointSprites);
        }),
        // Skinned vertices keep at most four weights; a negative count means none.
        M::property("maxVertexWeights", [](mvVideo_OGL& d) { return makeVIntPtr(&d.maxVertexWeights, &d); },
                    [](mvVideo_OGL& d, mvVariant* v) { d.maxVertexWeights = std::clamp(v->toInt(), 0, 4); }),
        M::property("optimizeSkinGroups", [](mvVideo_OGL& d) { return makeVIntPtr(&d.optimizeSkinGroups, &d); },
                    [](mvVideo_OGL& d, mvVariant* v) { d.optimizeSkinGroups = v->toInt(); }),
        M::get("new_bloomEffect", [](mvVideo_OGL& d) {
            const mvContextScope own(d.context);
            return makeVObject(newBloomEffect(&d));
        }),
    });
    return table;
}

bool mvVideo_OGL::init() {
    // Before its window has a context the device has none to make its caches and items in.
    if (m_ofWindow && !m_initialised) {
        mvMain::errorMsg(MSG_BEFORE_WINDOW);
        return false;
    }
    const mvContextScope own(context);
    open();
    return !isDestroyed() && mvModule::init();
}

void mvVideo_OGL::open() {
    if (m_initialised || isDestroyed()) return;
    const mvContextScope own(context);
    const mvHeldModule held(this);
    if (!shaderCache) {
        shaderCache = new mvShaders_OGL(this, glsl != 0);
        shaderCache->attachToOwner();
        shaderCache->addRef(); // scripts may delete the child; the pointer stays valid
    }
    float largest = 0;
    if (hasGLExtension("GL_EXT_texture_filter_anisotropic")) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &largest);
    if (anisotropy > largest) anisotropy = largest;
    // The window has turned the wanted capabilities into the offered ones by now.
    m_offered = {glsl != 0, cg != 0, occlusionQuery != 0, pointSprites != 0, hardwareSkinning != 0};
    m_initialised = true;
    // The default texture stands in for the textures the waiting items cannot read.
    textureCache->open();
    if (isDestroyed()) return;
    buildPendingItems();
}

void mvVideo_OGL::buildPendingItems() {
    const mvHeldModule held(this);
    // Fonts first: text items take theirs from the cache.
    const std::vector<std::string> fonts = std::exchange(m_pendingFonts, {});
    for (const std::string& name : fonts) {
        if (isDestroyed()) return;
        loadFont(name);
    }
    // No item joins the list now (the factories build at once); a deleted one leaves a null.
    for (size_t i = 0; i < m_pendingItems.size() && !isDestroyed(); ++i) {
        if (mvPendingItem_OGL* item = std::exchange(m_pendingItems[i], nullptr)) item->build();
    }
    m_pendingItems.clear();
}

void mvVideo_OGL::removePendingItem(mvPendingItem_OGL* item) {
    std::replace(m_pendingItems.begin(), m_pendingItems.end(), item, static_cast<mvPendingItem_OGL*>(nullptr));
}

bool mvVideo_OGL::update(float dt) {
    const mvContextScope own(context);
    ++frameCounter;
    forceSort = 0;
    return mvVideo::update(dt);
}

void mvVideo_OGL::addViewport(mvViewPort* viewport) {
    viewport->occlusionReference = 0;
    mvVideo::addViewport(viewport);
}

void mvVideo_OGL::addChild(mvModule* child) {
    if (auto* effect = dynamic_cast<mvPostEffect_OGL*>(child)) postEffects.push_back(effect);
    mvVideo::addChild(child);
}

void mvVideo_OGL::removeChild(mvModule* child) {
    if (auto* effect = dynamic_cast<mvPostEffect_OGL*>(child))
        postEffects.erase(std::remove(postEffects.begin(), postEffects.end(), effect), postEffects.end());
    mvVideo::removeChild(child);
}

mvVideoItem* mvVideo_OGL::createMeshItem(mvModule* owner, mvMeshData* mesh, int32_t reserved) {
    if (!acceptsItems(owner) || !mesh || mesh->materialCount == 0 || !mesh->materials) return nullptr;
    if (!m_initialised) return new mvPendingItem_OGL(owner, this, *mesh, reserved);
    return makeItem("createMeshItem", mvItemKind::MESH, owner, this, mesh, 0);
}

mvVideoItem* mvVideo_OGL::createPrimitiveItem(mvModule* owner, mvPrimitiveData* data, uint32_t itemFlags) {
    if (!acceptsItems(owner) || !data || data->count <= 0 || !(itemFlags & ITEM_DYNAMIC)) return nullptr;
    if (!m_initialised) return new mvPendingItem_OGL(owner, this, data, itemFlags);
    mvItemKind kind = mvItemKind::POINTS;
    if (!(itemFlags & ITEM_POINTS))
        kind = mvItemKind::PRIMITIVE;
    else if ((glsl || cg) && pointSprites)
        kind = mvItemKind::SHADED_POINTS;
    return makeItem("createPrimitiveItem", kind, owner, this, data, itemFlags);
}

mvVideoItem* mvVideo_OGL::createTextItem(mvModule* owner, mvTextData* data, uint32_t itemFlags) {
    if (!acceptsItems(owner) || !data || (itemFlags & (ITEM_2D | ITEM_DYNAMIC)) != (ITEM_2D | ITEM_DYNAMIC))
        return nullptr;
    if (!m_initialised) return new mvPendingItem_OGL(owner, this, data, itemFlags);
    return makeItem("createTextItem", mvItemKind::TEXT_2D, owner, this, data, itemFlags);
}

mvShader_OGL* mvVideo_OGL::selectMaterialShader(uint32_t flags, const std::string& name, bool skinned) {
    if (!shaderCache) return nullptr;
    if (!name.empty()) return shaderCache->getShader(name);
    const bool onCard = skinned && hardwareSkinning && !(flags & MATERIAL_ALPHA);
    const char* path = materialShaderPath(flags, onCard);
    return path ? shaderCache->getShader(path) : shaderCache->defaultShader();
}

void mvVideo_OGL::updatePrimitiveItem(mvVideoItem* item, mvPrimitiveData* data) {
    auto* glItem = dynamic_cast<mvVideoItem_OGL*>(item);
    if (!glItem) return;
    // The item takes its new texture whole before a report of it fires; in the context it was
    // made in, which is another device's for a module moved here from another window.
    const mvHeldModule holdDevice(this);
    const mvContextScope own(glItem->context);
    mvMessageHold hold;
    glItem->setData(data);
    hold.deliver();
}

float mvVideo_OGL::charWidth(mvVideoItem* textItem, uint8_t character) {
    const auto* item = dynamic_cast<const mvVideoItem_OGL*>(textItem);
    if (!item || !item->font() || !item->textData()) return 0;
    return item->font()->charWidth(character) * item->textData()->scale.x;
}

float mvVideo_OGL::textWidth(mvVideoItem* textItem) {
    const auto* item = dynamic_cast<const mvVideoItem_OGL*>(textItem);
    if (!item || !item->font() || !item->textData()) return 0;
    return item->font()->textWidth(item->textData()->text) * item->textData()->scale.x;
}

const mvFont* mvVideo_OGL::textFont(mvVideoItem* textItem) {
    const auto* item = dynamic_cast<const mvVideoItem_OGL*>(textItem);
    return item && item->textData() ? item->font() : nullptr;
}

void mvVideo_OGL::loadFont(const std::string& name) {
    if (!fontCache) return;
    if (!m_initialised) {
        if (std::find(m_pendingFonts.begin(), m_pendingFonts.end(), name) == m_pendingFonts.end())
            m_pendingFonts.push_back(name);
        return;
    }
    // The font joins the cache whole before a report of its image or file fires.
    const mvHeldModule holdDevice(this);
    const mvContextScope own(context);
    mvMessageHold hold;
    fontCache->getFont(name, 0);
    hold.deliver();
}

void mvVideo_OGL::drawModule(mvModule* module) {
    // By index: an item may delete items of its module while it draws. Only items this device
    // made: a module moved here from another window keeps items bound to that window's device,
    // which may be gone, and a device made since at its address is not the one that made them.
    for (size_t i = 0; i < module->videoItems().size(); ++i) {
        mvVideoItem_OGL* item = module->videoItems()[i]->glItem;
        if (item && item->madeBy(handle())) item->render();
    }
    mvVideo::drawModule(module);
}

void mvVideo_OGL::setUpProjection2D(float width, float height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, height / width, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

mvColor mvVideo_OGL::backgroundColor() const {
    const auto* window = dynamic_cast<const mvWindow*>(owner());
    return window ? window->background : mvColor(0, 0, 0, 255);
}

void mvVideo_OGL::drawViewport() {
    mvViewPort* viewport = currentViewport;
    const float x = viewport->x, y = viewport->y, width = viewport->width, height = viewport->height;
    if (viewport->is2D) {
        unbindShader();
        setViewport(x, y, width, height);
        setUpProjection2D(width, height);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glEnable(GL_COLOR_MATERIAL);
        glColor3f(1, 1, 1);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_TEXTURE_2D);
        glAlphaFunc(GL_GREATER, 0.5f);
        glEnable(GL_DITHER);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        mvVideo::drawScene(x, y, width, height);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_COLOR_MATERIAL);
        return;
    }

    forceSort = viewport->cameraChanged;
    if (mvCamera* camera = currentCamera()) forceSort = forceSort || camera->viewChanged;
    if (postEffects.empty()) drawScene(x, y, width, height);
    else drawThroughPostEffects(x, y, width, height);
    if (isDestroyed()) return;

    // Flares: an additive 2D overlay of the glows this pass measured.
    setViewport(x, y, width, height);
    unbindShader();
    setUpProjection2D(width, height);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_DITHER);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (mvVideoItem_OGL* glow : glowList) glow->renderFlare();
    unbindShader();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    firstFrame = 0;
}

void mvVideo_OGL::drawThroughPostEffects(float x, float y, float width, float height) {
    // A copy, each effect held: the scene's drawing may change the chain or delete effects.
    const std::vector<mvPostEffect_OGL*> chain = postEffects;
    std::deque<mvHeldModule> held;
    for (mvPostEffect_OGL* effect : chain) held.emplace_back(effect);
    mvPostEffect_OGL* first = chain.front();
    first->beginCapture();
    const mvColor background = backgroundColor();
    glDepthMask(GL_TRUE);
    glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    drawScene(0, 0, first->captureWidth, first->captureHeight);
    first->endCapture();
    for (size_t k = 1; k < chain.size(); ++k) {
        chain[k]->beginCapture();
        chain[k - 1]->draw(0, 0, chain[k]->captureWidth, chain[k]->captureHeight);
        chain[k]->endCapture();
    }
    chain.back()->draw(x, y, width, height);
}

void mvVideo_OGL::drawScene(float x, float y, float width, float height) {
    glowList.clear();
    glDepthMask(GL_TRUE);
    setViewport(x, y, width, height);
    // Measured once queries are on: a reference taken without them would size every later
    // flare against 1 sample.
    if (occlusionQuery && currentViewport && currentViewport->occlusionReference == 0)
        currentViewport->occlusionReference = measureScreenSamples(x, y, width, height);

    mvCamera* camera = currentCamera();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(camera ? camera->getFov() : DEFAULT_FOV, width / height, nearPlane,
                   camera ? camera->getDistance() : DEFAULT_VIEW_DISTANCE);

    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_DITHER);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, LIGHT_MODEL_AMBIENT);
    if (pointSprites) {
        glEnable(GL_POINT_SPRITE_ARB);
        glTexEnvi(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, GL_TRUE);
        glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, POINT_ATTENUATION);
        float largest = 1;
        glGetFloatv(GL_POINT_SIZE_MAX, &largest);
        glPointParameterf(GL_POINT_SIZE_MIN, 1.0f);
        glPointParameterf(GL_POINT_SIZE_MAX, largest);
    }
    glDisable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (camera) {
        eyePosition = camera->getPosition();
        const mvVector3 center = camera->getLookAt(), up = camera->getUp();
        gluLookAt(eyePosition.x, eyePosition.y, eyePosition.z, center.x, center.y, center.z, up.x, up.y, up.z);
    } else {
        eyePosition = {0, 0, 0};
    }
    glGetFloatv(GL_PROJECTION_MATRIX, projectionMatrix.m);
    glGetFloatv(GL_MODELVIEW_MATRIX, viewMatrix.m);
    screenMatrix = screenMatrixFor(viewMatrix, projectionMatrix, width, height);
    if (currentViewport) currentViewport->setMatrix(screenMatrix);

    setUpLights();
    if (fogEnabled) {
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_DENSITY, 1.0f);
        glFogf(GL_FOG_START, fogStart);
        glFogf(GL_FOG_END, fogEnd);
        const float color[4] = {fogColor.r, fogColor.g, fogColor.b, fogColor.a};
        glFogfv(GL_FOG_COLOR, color);
        glEnable(GL_FOG);
    } else {
        // Shaders that apply gl_Fog themselves see no fog: every distance lies before its start.
        glFogf(GL_FOG_START, FOG_OFF_START);
        glFogf(GL_FOG_END, 2 * FOG_OFF_START);
    }
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);

    opaqueList.clear();
    const uint64_t deletedBefore = mvVideoItem::deletedCount();
    mvVideo::drawScene(x, y, width, height);
    // Values read while drawing (a control's argument) run script code, which may have deleted
    // queued items, this device or its window: the queued items of such a pass are not drawn.
    if (mvVideoItem::deletedCount() != deletedBefore || isDestroyed()) {
        opaqueList.clear();
        alphaList.clear();
        glowList.clear();
        if (isDestroyed()) return;
    }
    drawOpaqueList();
    for (mvVideoItem_OGL* glow : glowList) glow->renderOcclusionQuery();

    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.001f);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawAlphaList();
    unbindShader();

    for (GLenum unit : {GL_TEXTURE3, GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glDisable(GL_TEXTURE_2D);
    }
    for (GLenum capability : {GL_CULL_FACE, GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST, GL_COLOR_MATERIAL, GL_LIGHTING, GL_FOG})
        glDisable(capability);
    keepVisibleGlows();
    unbindShader();
    blendMotion();
}

void mvVideo_OGL::unbindShader() {
    if (shaderCache) shaderCache->unbind();
}

void mvVideo_OGL::setUpLights() {
    GLint lightCount = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &lightCount);
    const auto& list = lights();
    for (GLint i = 0; i < lightCount; ++i) {
        const GLenum id = GL_LIGHT0 + GLenum(i);
        // Lights of earlier passes that are gone (deleted, or a shorter list) must not light.
        if (size_t(i) >= list.size()) {
            glDisable(id);
            continue;
        }
        const mvLight& light = *list[size_t(i)];
        const float position[4] = {light.position.x, light.position.y, light.position.z, 1};
        glLightfv(id, GL_DIFFUSE, lightColor(light.diffuse).data());
        glLightfv(id, GL_SPECULAR, lightColor(light.specular).data());
        glLightfv(id, GL_AMBIENT, lightColor(light.ambient).data());
        glLightfv(id, GL_POSITION, position);
        glLightf(id, GL_CONSTANT_ATTENUATION, 1);
        glLightf(id, GL_LINEAR_ATTENUATION, 0);
        glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
        glEnable(id);
    }
}

std::array<float, 4> mvVideo_OGL::lightColor(const mvFloatColor& color) const {
    // Without GLSL the fixed pipeline takes colours in 0..1 only.
    const mvFloatColor c = glsl ? color : color.saturated();
    return {c.r, c.g, c.b, c.a};
}

void mvVideo_OGL::drawOpaqueList() {
    // Entries sharing a shader become adjacent, so programs switch once per shader.
    opaqueList.groupByShader();
    // Each entry's item and its owner's matrix are fetched ahead: the GL's work for the entries
    // before pushes them out of the caches.
    constexpr int32_t ITEM_AHEAD = 8;
    constexpr int32_t MATRIX_AHEAD = 4;
    mvVideoItem_OGL* const* entries = opaqueList.begin();
    const int32_t count = opaqueList.count();
    for (int32_t i = 0; i < count; ++i) {
        // The item's first two cache lines.
        if (i + ITEM_AHEAD < count) prefetchBytes(entries[i + ITEM_AHEAD], 2 * CACHE_LINE);
        if (i + MATRIX_AHEAD < count && entries[i + MATRIX_AHEAD]->owner)
            prefetchBytes(entries[i + MATRIX_AHEAD]->owner->matrix().m, sizeof(mvMatrix::m));
        entries[i]->render();
    }
}

void mvVideo_OGL::drawAlphaList() {
    sortByDepth(alphaList);
    for (int32_t i = alphaList.count() - 1; i >= 0; --i) alphaList[i].item->renderTransparent();
    alphaList.clear();
}

void mvVideo_OGL::keepVisibleGlows() {
    int32_t kept = 0;
    for (int32_t i = 0; i < glowList.count(); ++i) {
        if (glowList[i]->measureGlow()) glowList[kept++] = glowList[i];
    }
    glowList.truncate(kept);
}

void mvVideo_OGL::blendMotion() {
    if (!(motionBlur > 0)) return;
    if (firstFrame) {
        glAccum(GL_LOAD, 1.0f);
        return;
    }
    glAccum(GL_MULT, motionBlur);
    glAccum(GL_ACCUM, 1 - motionBlur);
    glAccum(GL_RETURN, 1.0f);
}

float mvVideo_OGL::measureScreenSamples(float x, float y, float width, float height) {
    if (!occlusionQuery) return 1;
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    setViewport(x, y, width, height);
    setUpProjection2D(width, height);
    const float bottom = height / width;
    auto drawQuad = [bottom] {
        glBegin(GL_QUADS);
        glVertex3f(0, 0, 0);
        glVertex3f(1, 0, 0);
        glVertex3f(1, bottom, 0);
        glVertex3f(0, bottom, 0);
        glEnd();
    };
    drawQuad();
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // The counted quad lies exactly on the depth the first one wrote: with the context's
    // initial less-than test no sample would pass and every flare would be sized against 1.
    GLint depthFunction = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    glDepthFunc(GL_LEQUAL);
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    drawQuad();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples); // waits for the result
    glDeleteQueries(1, &query);
    glDepthFunc(GLenum(depthFunction));

    const mvColor background = backgroundColor();
    glDepthMask(GL_TRUE);
    glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return std::max(1.0f, float(samples));
}

void mvVideo_OGL::drawFlare(float x, float y, float size, const mvColor& color) {
    constexpr int32_t RIM_POINTS = 48;
    glBegin(GL_TRIANGLE_FAN);
    glColor4ub(color.r, color.g, color.b, color.a);
    glVertex2f(x, y);
    glColor4ub(color.r, color.g, color.b, 0);
    for (int32_t i = 0; i <= RIM_POINTS; ++i) {
        // Spikes: every second rim point is longer, every fourth and eighth longer still.
        const int32_t m = (i % 2 == 0) + (i % 4 == 0) + (i % 8 == 0);
        const float angle = 2 * 3.14159265f * float(i) / RIM_POINTS;
        const float radius = size * (0.75f + float(m) * 0.26f * size * size);
        glVertex2f(x + radius * std::cos(angle), y + radius * std::sin(angle));
    }
    glEnd();
    framePolygons += RIM_POINTS;
}
