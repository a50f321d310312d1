// The bloom post-effect: bright parts of the picture glow. The captured scene is reduced to
// half size, its bright parts kept at an eighth, blurred along x and then y, and added back to
// the scene. Each pass runs a small GLSL program built into the executable; the programs are
// child modules of the effect.
#pragma once

#include <cstdint>
#include <memory>

#include "render/mvPostEffect_OGL.h"
#include "render/mvShader_OGL.h"
#include "script/mvWeak.h"

class mvVideo_OGL;

// A bloom pass program: the shared vertex stage (fixed-function position and texture
// coordinate 0) with the pass's fragment stage, its source image on texture unit 0. Its
// `program` is 0 when it could not be built; the pass then draws with the fixed pipeline.
class mvBloomShader_GLSL : public mvShader_GLSL {
public:
    const char* className() const override { return "mvBloomShader_GLSL"; }

    // Uses the program with the source sampler on unit 0.
    virtual void apply();

    int32_t sourceLocation = -1;
    int32_t parameterLocation = -1;

protected:
    // Compiles as every GLSL shader does; failures are shown under the same captions.
    mvBloomShader_GLSL(mvModule* owner, const char* fragmentSource);
};

// Reduces the scene with the texel offset of the viewport into the half-size image.
class mvBloomScale4Shader_GLSL : public mvBloomShader_GLSL {
public:
    explicit mvBloomScale4Shader_GLSL(mvModule* owner);
    const char* className() const override { return "mvBloomScale4Shader_GLSL"; }
    // (0.5 / width, 0.5 / height).
    void setTexelOffset(float width, float height);
};

// Keeps the bright parts of the half-size image.
class mvBloomBrightPassShader_GLSL : public mvBloomShader_GLSL {
public:
    explicit mvBloomBrightPassShader_GLSL(mvModule* owner);
    const char* className() const override { return "mvBloomBrightPassShader_GLSL"; }
};

class mvBloomHorzBlurShader_GLSL : public mvBloomShader_GLSL {
public:
    explicit mvBloomHorzBlurShader_GLSL(mvModule* owner);
    const char* className() const override { return "mvBloomHorzBlurShader_GLSL"; }
    // Step 1 / size along x.
    void setTexelSize(float size);
};

class mvBloomVertBlurShader_GLSL : public mvBloomShader_GLSL {
public:
    explicit mvBloomVertBlurShader_GLSL(mvModule* owner);
    const char* className() const override { return "mvBloomVertBlurShader_GLSL"; }
    // Step 1 / size along y.
    void setTexelSize(float size);
};

// The scene (unit 0) plus the blurred bright parts (unit 1).
class mvBloomFinalShader_GLSL : public mvBloomShader_GLSL {
public:
    explicit mvBloomFinalShader_GLSL(mvModule* owner);
    const char* className() const override { return "mvBloomFinalShader_GLSL"; }
    void apply() override;

    int32_t bloomLocation = -1;
};

class mvBloomEffect_OGL : public mvPostEffect_OGL {
public:
    // Needs the window's current GL context and a capture size of at least 1 x 1 whose
    // power-of-two targets the GL can make (see newBloomEffect).
    mvBloomEffect_OGL(mvModule* owner, float captureWidth, float captureHeight);
    const char* className() const override { return "mvBloomEffect_OGL"; }

    // Passes 1 to 4 draw at the origin of their targets, where the picture was captured; only
    // the final pass draws at (x, y).
    void draw(float x, float y, float width, float height) override;

    // The programs are children of the effect, which scripts may delete: without all five the
    // effect draws the captured picture unchanged.
    mvWeak<mvBloomFinalShader_GLSL> finalShader;
    mvWeak<mvBloomScale4Shader_GLSL> scale4Shader;
    mvWeak<mvBloomBrightPassShader_GLSL> brightPassShader;
    mvWeak<mvBloomHorzBlurShader_GLSL> horzBlurShader;
    mvWeak<mvBloomVertBlurShader_GLSL> vertBlurShader;

    std::unique_ptr<mv2DTextureRenderer_OGL> halfTarget;
    std::unique_ptr<mv2DTextureRenderer_OGL> blurTargetA;
    std::unique_ptr<mv2DTextureRenderer_OGL> blurTargetB;

private:
    template <class Shader>
    mvWeak<Shader> attachShader();
};

// The device's "new_bloomEffect": an effect sized after the current viewport, attached to the
// device, between the "infoMsg"s "initializing bloom..." and "[done]". Null, with an
// "errorMsg", without GLSL, before the window's init, without a current viewport, or when the
// viewport is too small (under 5 pixels) or too large for the GL's textures. Null as well when
// a handler of the messages destroyed the device or the effect.
mvBloomEffect_OGL* newBloomEffect(mvVideo_OGL* device);
