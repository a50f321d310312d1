// Render items that draw arrays their module keeps in an mvPrimitiveData: quads, quad strips,
// lines and line strips of vertices; point clouds as point sprites or camera-facing quads; and
// point clouds drawn through a shader. The items read the count and point size through pointers
// at every draw, so changes in place show at the next frame; new arrays or a new texture come
// through setData (the device's updatePrimitiveItem).
#pragma once

#include <cstdint>
#include <string>

#include "render/mvRenderRecords.h"
#include "render/mvVideoItem_OGL.h"
#include "script/mvWeak.h"

class mvTextures_OGL;

class mvPrimitiveItem_OGL : public mvVideoItem_OGL {
public:
    // Joins the owner's items and takes the data's texture and count.
    mvPrimitiveItem_OGL(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data, uint32_t itemFlags);
    // Gives the texture back to the device's cache, when the device is still there.
    ~mvPrimitiveItem_OGL() override;
    const char* className() const override { return "mvPrimitiveItem_OGL"; }

    // Nothing for an empty list; draws at once, or with the transparent flag queues itself in
    // the alpha list (a full list drops it for this pass). A 2D viewport draws no lists, so
    // there a transparent item draws at once as well.
    void render() override;
    void renderTransparent() override { draw(); }
    // New texture and count; the derived items take their arrays as well.
    void setData(mvPrimitiveData* data) override;

    int32_t* countRef;
    uint32_t textureId = 0;
    std::string textureName;
    uint32_t itemFlags;
    uint32_t blendFlags; // the data's material flags at creation

protected:
    int32_t count() const { return *countRef; }
    virtual void draw() = 0;
    // Depth key of the alpha list: the squared distance from the eye to the owner.
    virtual float alphaKey() const;
    float eyeDistanceSquared() const;

    // Acquires data's texture 0, then releases the one held, so a texture that stays keeps its
    // cache entry.
    void takeTexture(const mvPrimitiveData& data);
    // Texture 0 on with textureId bound, or texturing off without a texture.
    void bindTexture() const;
    // White ambient and diffuse, no emission or specular, on both faces.
    static void setWhiteMaterial();

private:
    // Null once the device is gone (items may outlive their device at shutdown).
    mvTextures_OGL* textureCache() const;

};

// Quads, a quad strip, lines or a line strip of the data's vertices.
class mvDynamicPrimitiveItem_OGL : public mvPrimitiveItem_OGL {
public:
    // The item flags choose the primitive; with none of quads, quad strip, lines and line strip
    // it has none and draws nothing.
    static constexpr uint32_t NO_PRIMITIVE = 0xFFFFFFFFu;

    mvDynamicPrimitiveItem_OGL(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data, uint32_t itemFlags);
    const char* className() const override { return "mvDynamicPrimitiveItem_OGL"; }

    // New arrays and texture; primitive, polygon count and flags stay those of creation.
    void setData(mvPrimitiveData* data) override;

    uint32_t glMode = NO_PRIMITIVE;
    mvVertex* vertices;
    int32_t polygonCount = 0; // added to the device's frame polygons per draw

protected:
    // A 2D item draws unlit without normals and leaves the shader and colour material alone.
    void draw() override;
};

// A cloud of points: point sprites when the device has them on, else squares facing the camera.
class mvDynamicPointsItem_OGL : public mvPrimitiveItem_OGL {
public:
    mvDynamicPointsItem_OGL(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data, uint32_t itemFlags);
    const char* className() const override { return "mvDynamicPointsItem_OGL"; }

    void setData(mvPrimitiveData* data) override;

    // Calls run(first, end, size) for every run of consecutive points of one size; the
    // points primitive is reopened only between runs.
    template <typename Run>
    static void forEachSizeRun(const mvPoint* points, int32_t count, Run&& run);

    mvPoint* points;
    float* pointSizeRef; // scales every point's own size

protected:
    void draw() override;
    // Additive clouds sort by (distance - 1)^2, so they draw after a plain item at their distance.
    float alphaKey() const override;

    // Pixels per unit of point size at unit distance: the data's point size times the
    // viewport's height over 2 tan(fov / 2) with a camera, 1 without one.
    float pointSpriteScale() const;
    // Blend function of the blend flags (0x100 over 0x80) and the material.
    void beginCloud() const;
    // Colour material off, polygon count, blend function back.
    void endCloud() const;

private:
    void drawSprites() const;
    void drawFacingQuads() const;
};

// The cloud drawn as points through a shader ("shaders/points/default.shader" unless the data
// names one), each point's size passed as a one-dimensional texture coordinate.
class mvDynamicShadedPointsItem_OGL : public mvDynamicPointsItem_OGL {
public:
    static constexpr const char* DEFAULT_SHADER = "shaders/points/default.shader";

    // An empty shader name in the data is replaced by the default one there.
    mvDynamicShadedPointsItem_OGL(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data, uint32_t itemFlags);
    const char* className() const override { return "mvDynamicShadedPointsItem_OGL"; }

    void setData(mvPrimitiveData* data) override;
    // Loads the shader the item would draw data with, so that its description (script code)
    // runs before the item is made rather than inside it.
    static void loadShader(mvVideo_OGL& device, const mvPrimitiveData& data);

    mvShader_OGL* shader = nullptr;

protected:
    // The shader stays bound afterwards.
    void draw() override;

private:
    void takeShader(mvPrimitiveData& data);
};

template <typename Run>
void mvDynamicPointsItem_OGL::forEachSizeRun(const mvPoint* points, int32_t count, Run&& run) {
    int32_t first = 0;
    for (int32_t i = 1; i <= count; ++i) {
        if (i == count || !(points[i].size == points[first].size)) {
            run(first, i, points[first].size);
            first = i;
        }
    }
}
