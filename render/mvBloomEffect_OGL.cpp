// The bloom post-effect and its five pass programs.
#define GL_GLEXT_PROTOTYPES
#include "render/mvBloomEffect_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "core/mvMathUtil.h"
#include "engine/mvMain.h"
#include "render/mvTextureRenderer_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"

namespace {

// GLSL 1.10 compatibility: every pass draws the 2D quad with the fixed-function inputs.
constexpr const char* PASS_VERTEX_SOURCE = R"(#version 110
void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
)";

// Four taps half a viewport pixel around the point: a 2x2 box filter of the scene.
constexpr const char* SCALE4_FRAGMENT_SOURCE = R"(#version 110
uniform sampler2D source;
uniform vec2 texelOffset;
void main() {
    vec2 t = gl_TexCoord[0].st;
    vec4 sum = texture2D(source, t + vec2(-texelOffset.x, -texelOffset.y))
             + texture2D(source, t + vec2(texelOffset.x, -texelOffset.y))
             + texture2D(source, t + vec2(-texelOffset.x, texelOffset.y))
             + texture2D(source, t + vec2(texelOffset.x, texelOffset.y));
    gl_FragColor = sum * 0.25;
}
)";

// Keeps what is brighter than the threshold, ramping in so that the glow has no hard edge.
constexpr const char* BRIGHT_PASS_FRAGMENT_SOURCE = R"(#version 110
uniform sampler2D source;
void main() {
    vec4 c = texture2D(source, gl_TexCoord[0].st);
    float luminance = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(c.rgb * smoothstep(0.5, 0.9, luminance), 1.0);
}
)";

// A nine-tap Gaussian (sigma about 2 taps) along one axis; the weights sum to 1.
#define MV_BLUR_FRAGMENT_SOURCE(AXIS)                                                  \
    "#version 110\n"                                                                   \
    "uniform sampler2D source;\n"                                                      \
    "uniform float texelSize;\n"                                                       \
    "void main() {\n"                                                                  \
    "    vec2 t = gl_TexCoord[0].st;\n"                                                \
    "    vec2 step = " AXIS " * texelSize;\n"                                          \
    "    vec4 sum = texture2D(source, t) * 0.2042;\n"                                  \
    "    sum += (texture2D(source, t - step) + texture2D(source, t + step)) * 0.1802;\n"             \
    "    sum += (texture2D(source, t - 2.0 * step) + texture2D(source, t + 2.0 * step)) * 0.1238;\n" \
    "    sum += (texture2D(source, t - 3.0 * step) + texture2D(source, t + 3.0 * step)) * 0.0663;\n" \
    "    sum += (texture2D(source, t - 4.0 * step) + texture2D(source, t + 4.0 * step)) * 0.0276;\n" \
    "    gl_FragColor = sum;\n"                                                        \
    "}\n"

constexpr const char* HORZ_BLUR_FRAGMENT_SOURCE = MV_BLUR_FRAGMENT_SOURCE("vec2(1.0, 0.0)");
constexpr const char* VERT_BLUR_FRAGMENT_SOURCE = MV_BLUR_FRAGMENT_SOURCE("vec2(0.0, 1.0)");
#undef MV_BLUR_FRAGMENT_SOURCE

constexpr const char* FINAL_FRAGMENT_SOURCE = R"(#version 110
uniform sampler2D source;
uniform sampler2D bloom;
void main() {
    vec4 scene = texture2D(source, gl_TexCoord[0].st);
    vec4 glow = texture2D(bloom, gl_TexCoord[0].st);
    gl_FragColor = vec4(scene.rgb + glow.rgb, scene.a);
}
)";

// Whether the GL can make the effect's targets for a capture of this size: the eighth-size
// targets need a power of two of at least 8, the scene target one within the GL's limits.
bool captureSizeFits(float width, float height) {
    const int32_t w = saturateToInt(width);
    const int32_t h = saturateToInt(height);
    return w > 4 && h > 4 && mvTextureRenderer_OGL::fitsLimits(w, h) &&
           mvTextureRenderer_OGL::fitsLimits(nextPowerOfTwo(w), nextPowerOfTwo(h));
}

} // namespace

// ---- pass programs ----

mvBloomShader_GLSL::mvBloomShader_GLSL(mvModule* owner, const char* fragmentSource) : mvShader_GLSL(owner) {
    if (!compile(PASS_VERTEX_SOURCE, fragmentSource)) {
        // The pass then draws with the fixed pipeline; the stages go with the destructor.
        glDeleteProgram(program);
        program = 0;
        return;
    }
    sourceLocation = glGetUniformLocation(program, "source");
}

void mvBloomShader_GLSL::apply() {
    bind(nullptr, true); // no textures or parameters named: it only selects the program
    if (program != 0) glUniform1i(sourceLocation, 0);
}

mvBloomScale4Shader_GLSL::mvBloomScale4Shader_GLSL(mvModule* owner)
    : mvBloomShader_GLSL(owner, SCALE4_FRAGMENT_SOURCE) {
    if (program != 0) parameterLocation = glGetUniformLocation(program, "texelOffset");
}

void mvBloomScale4Shader_GLSL::setTexelOffset(float width, float height) {
    if (program != 0) glUniform2f(parameterLocation, 0.5f / width, 0.5f / height);
}

mvBloomBrightPassShader_GLSL::mvBloomBrightPassShader_GLSL(mvModule* owner)
    : mvBloomShader_GLSL(owner, BRIGHT_PASS_FRAGMENT_SOURCE) {}

mvBloomHorzBlurShader_GLSL::mvBloomHorzBlurShader_GLSL(mvModule* owner)
    : mvBloomShader_GLSL(owner, HORZ_BLUR_FRAGMENT_SOURCE) {
    if (program != 0) parameterLocation = glGetUniformLocation(program, "texelSize");
}

void mvBloomHorzBlurShader_GLSL::setTexelSize(float size) {
    if (program != 0) glUniform1f(parameterLocation, 1 / size);
}

mvBloomVertBlurShader_GLSL::mvBloomVertBlurShader_GLSL(mvModule* owner)
    : mvBloomShader_GLSL(owner, VERT_BLUR_FRAGMENT_SOURCE) {
    if (program != 0) parameterLocation = glGetUniformLocation(program, "texelSize");
}

void mvBloomVertBlurShader_GLSL::setTexelSize(float size) {
    if (program != 0) glUniform1f(parameterLocation, 1 / size);
}

mvBloomFinalShader_GLSL::mvBloomFinalShader_GLSL(mvModule* owner)
    : mvBloomShader_GLSL(owner, FINAL_FRAGMENT_SOURCE) {
    if (program != 0) bloomLocation = glGetUniformLocation(program, "bloom");
}

void mvBloomFinalShader_GLSL::apply() {
    mvBloomShader_GLSL::apply();
    if (program != 0) glUniform1i(bloomLocation, 1);
}

// ---- the effect ----

template <class Shader>
mvWeak<Shader> mvBloomEffect_OGL::attachShader() {
    auto* shader = new Shader(this);
    shader->attachToOwner();
    return mvWeak<Shader>(shader);
}

mvBloomEffect_OGL::mvBloomEffect_OGL(mvModule* owner, float width, float height) : mvPostEffect_OGL(owner) {
    captureWidth = width;
    captureHeight = height;
    const int32_t w = nextPowerOfTwo(saturateToInt(width));
    const int32_t h = nextPowerOfTwo(saturateToInt(height));
    sceneTarget = std::make_unique<mvFloatTextureRenderer_OGL>(w, h, false);
    halfTarget = std::make_unique<mv2DTextureRenderer_OGL>(w / 2, h / 2, true);
    blurTargetA = std::make_unique<mv2DTextureRenderer_OGL>(w / 8, h / 8, false);
    blurTargetB = std::make_unique<mv2DTextureRenderer_OGL>(w / 8, h / 8, false);
    finalShader = attachShader<mvBloomFinalShader_GLSL>();
    scale4Shader = attachShader<mvBloomScale4Shader_GLSL>();
    brightPassShader = attachShader<mvBloomBrightPassShader_GLSL>();
    horzBlurShader = attachShader<mvBloomHorzBlurShader_GLSL>();
    vertBlurShader = attachShader<mvBloomVertBlurShader_GLSL>();
}

namespace {

// The program behind a pass, or null once it was deleted or destroyed.
template <class Shader>
Shader* livePass(const mvWeak<Shader>& pass) {
    Shader* shader = pass.get();
    return shader && !shader->isDestroyed() ? shader : nullptr;
}

} // namespace

void mvBloomEffect_OGL::draw(float x, float y, float width, float height) {
    if (!(width > 0) || !(height > 0)) return;
    mvBloomScale4Shader_GLSL* scale4 = livePass(scale4Shader);
    mvBloomBrightPassShader_GLSL* brightPass = livePass(brightPassShader);
    mvBloomHorzBlurShader_GLSL* horzBlur = livePass(horzBlurShader);
    mvBloomVertBlurShader_GLSL* vertBlur = livePass(vertBlurShader);
    mvBloomFinalShader_GLSL* finalPass = livePass(finalShader);
    if (!scale4 || !brightPass || !horzBlur || !vertBlur || !finalPass) {
        mvPostEffect_OGL::draw(x, y, width, height);
        return;
    }
    const int32_t wd = saturateToInt(width), hd = saturateToInt(height);
    const float aspect = height / width;

    // 1: the scene reduced into the half-size target.
    halfTarget->begin();
    setUpPass(0, 0, wd / 2, hd / 2, aspect);
    sceneTarget->bind();
    scale4->apply();
    scale4->setTexelOffset(width, height);
    drawQuad(aspect);
    sceneTarget->release();
    halfTarget->end();
    halfTarget->bind();

    // 2: its bright parts into an eighth-size target (the mipmaps serve the reduction). The
    // blur targets are cleared to no glow: the blur reads past the picture's edges, where the
    // scene's background (the clear colour the device leaves) would glow.
    glClearColor(0, 0, 0, 0);
    blurTargetB->begin();
    glClear(GL_COLOR_BUFFER_BIT);
    setUpPass(0, 0, wd / 8, hd / 8, aspect);
    brightPass->apply();
    drawQuad(aspect);
    blurTargetB->end();

    // 3 and 4: blurred along x into A, then along y back into B.
    blurTargetA->begin();
    glClear(GL_COLOR_BUFFER_BIT);
    setUpPass(0, 0, wd / 8, hd / 8, aspect);
    blurTargetB->bind();
    horzBlur->apply();
    horzBlur->setTexelSize(blurTargetB->width);
    drawQuad(aspect);
    blurTargetB->release();
    blurTargetA->end();

    blurTargetB->begin();
    glClear(GL_COLOR_BUFFER_BIT);
    setUpPass(0, 0, wd / 8, hd / 8, aspect);
    blurTargetA->bind();
    vertBlur->apply();
    vertBlur->setTexelSize(blurTargetB->height);
    drawQuad(aspect);
    blurTargetA->release();
    blurTargetB->end();

    // 5: the scene plus the glow, at the viewport's place.
    halfTarget->release();
    glActiveTexture(GL_TEXTURE1);
    blurTargetB->bind();
    finalPass->apply();
    mvPostEffect_OGL::draw(x, y, width, height);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE1);
    blurTargetB->release();
    glActiveTexture(GL_TEXTURE0);
}

mvBloomEffect_OGL* newBloomEffect(mvVideo_OGL* device) {
    if (!device->glsl) {
        mvMain::errorMsg("Cannot initialize bloom (requires GLSL)");
        return nullptr;
    }
    if (!device->initialised()) {
        mvMain::errorMsg("Cannot initialize bloom (the window is not initialized: make the effect after the window's init)");
        return nullptr;
    }
    const mvViewPort* viewport = device->currentViewport;
    if (!viewport) {
        mvMain::errorMsg("Cannot initialize bloom (no viewport)");
        return nullptr;
    }
    if (!captureSizeFits(viewport->width, viewport->height)) {
        mvMain::errorMsg("Cannot initialize bloom (viewport size not supported)");
        return nullptr;
    }
    // The messages' handlers may delete the viewport, the device, the window or the new effect:
    // the size is taken first, and the device and the effect are held over each message.
    const float width = viewport->width;
    const float height = viewport->height;
    const mvHeldModule heldDevice(device);
    mvMain::infoMsg("initializing bloom...");
    if (device->isDestroyed()) return nullptr;
    auto* effect = new mvBloomEffect_OGL(device, width, height);
    effect->attachToOwner();
    const mvHeldModule heldEffect(effect);
    mvMain::infoMsg("[done]");
    return effect->isDestroyed() ? nullptr : effect;
}
