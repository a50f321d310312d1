// Render-to-texture targets on framebuffer objects.
#define GL_GLEXT_PROTOTYPES
#include "render/mvTextureRenderer_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/mvGLEntryPoints.h"

namespace {

// Creates offscreen targets and switches drawing into them and back. Construction makes the
// texture first, then attach joins it to a framebuffer with a depth buffer; if the extension, the
// size or the completeness check fails, the framebuffer id stays 0. That id is the shared sign of
// success: begin and end do nothing without it. Each begin needs its end, which returns to the
// framebuffer that begin remembered and refreshes the mipmaps.
bool hasFramebufferObjects() {
    return getGLExtensions().find("GL_ARB_framebuffer_object") != std::string::npos;
}

} // namespace

bool mvTextureRenderer_OGL::fitsLimits(int32_t width, int32_t height) {
    GLint maxTexture = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    // Colour lies in a texture and depth in a renderbuffer of the same size, so the smaller limit
    // counts: with limits 8192 and 4096, a 5000 x 100 target is refused. If the queries yield
    // nothing, the limit stays 0 and no size fits.
    const int32_t limit = maxTexture < maxRenderbuffer ? maxTexture : maxRenderbuffer;
    return width > 0 && height > 0 && width <= limit && height <= limit;
}

mvTextureRenderer_OGL::mvTextureRenderer_OGL(int32_t internalFormat, int32_t w, int32_t h, bool mipmap)
    : mipmapped(mipmap), m_context(mvContextScope::current()) {
    // The caller's texture binding is put back below, so making a target does not disturb drawing
    // in progress.
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const bool made = hasFramebufferObjects() && fitsLimits(w, h);
    // The null pointer only reserves storage; the image is undefined until something is drawn.
    if (made) glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The levels below 0 must exist before the texture is sampled with mipmap filtering.
    if (made && mipmap) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    // The size is set last and only on success, so a failed target reports 0 x 0.
    if (made && attach(w, h)) {
        width = static_cast<float>(w);
        height = static_cast<float>(h);
    }
}

// The framebuffer with the texture as colour and a 24-bit depth buffer; false (and nothing
// kept) when the GL finds the combination incomplete, such as a float format it cannot draw to.
bool mvTextureRenderer_OGL::attach(int32_t w, int32_t h) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    // The attachment below names the depth buffer by id, so it need not stay bound.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!complete) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depthBuffer);
        // Zeroed ids keep begin, end and the destructor from using the deleted objects.
        framebuffer = depthBuffer = 0;
    }
    return complete;
}

mvTextureRenderer_OGL::~mvTextureRenderer_OGL() {
    const mvContextScope own(m_context);
    if (!own.bound()) return;
    glDeleteTextures(1, &texture);
    // The texture is generated even when the framebuffer fails, so it is deleted before this test.
    if (framebuffer == 0) return;
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depthBuffer);
}

void mvTextureRenderer_OGL::begin() {
    if (framebuffer == 0) return;
    // There is one slot for the remembered framebuffer: different targets may nest, but a second
    // begin on this one before its end would lose the way back. The viewport is left to the
    // caller.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void mvTextureRenderer_OGL::end() {
    if (framebuffer == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    if (!mipmapped) return;
    // Drawing wrote level 0 only. The smaller levels are rebuilt through the active unit, whose
    // binding is then restored.
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
}

void mvTextureRenderer_OGL::bind() {
    glBindTexture(GL_TEXTURE_2D, texture);
}

void mvTextureRenderer_OGL::release() {
    // Leaves no texture bound rather than the one bound before.
    glBindTexture(GL_TEXTURE_2D, 0);
}

mv2DTextureRenderer_OGL::mv2DTextureRenderer_OGL(int32_t w, int32_t h, bool mipmap)
    : mvTextureRenderer_OGL(GL_RGBA8, w, h, mipmap) {}

// Whether the GL can draw to this format shows only in attach, so callers should ask isMade.
mvFloatTextureRenderer_OGL::mvFloatTextureRenderer_OGL(int32_t w, int32_t h, bool mipmap)
    : mvTextureRenderer_OGL(GL_RGBA16F, w, h, mipmap) {}
