// Post-effects: a module that captures a viewport's 3D pass into a render target and draws it
// back changed. The base is the plain copy; the video device runs its effects as a chain.
#pragma once

#include <memory>

#include "engine/mvModule.h"
#include "render/mvTextureRenderer_OGL.h"

class mvPostEffect_OGL : public mvModule {
public:
    explicit mvPostEffect_OGL(mvModule* owner) : mvModule(owner) {}
    const char* className() const override { return "mvPostEffect_OGL"; }

    // Drawing goes into the scene target between these two (nothing without a target).
    virtual void beginCapture();
    virtual void endCapture();
    // Draws the captured picture into the rectangle (window pixels, origin lower left) of
    // whatever framebuffer is bound.
    virtual void draw(float x, float y, float width, float height);

    std::unique_ptr<mvTextureRenderer_OGL> sceneTarget;
    // Size in pixels of the captured picture, from the lower left of the scene target.
    float captureWidth = 0;
    float captureHeight = 0;

protected:
    // GL viewport, the 2D projection (0..1 across, 0..height/width down), identity modelview,
    // unit 0 active, culling, depth test, lighting, colour material, alpha test and blending
    // off, dithering and 2D texturing on.
    void setUpPass(int32_t x, int32_t y, int32_t width, int32_t height, float aspect);
    // The quad over the 2D projection of the given aspect (height / width), textured with the
    // part of a target that holds the picture: the captured fraction of the scene target, which
    // the half and eighth targets share.
    void drawQuad(float aspect) const;
};
