// Render-to-texture targets: a framebuffer object in the window's GL context with an RGBA
// colour texture (8-bit or 16-bit float) and a 24-bit depth buffer. Draw between begin and end,
// then bind the texture; a mipmapped target regenerates its mipmaps at end.
#pragma once

#include <cstdint>

#include "platform/mvPlatformWindow.h"

class mvTextureRenderer_OGL {
public:
    mvTextureRenderer_OGL(const mvTextureRenderer_OGL&) = delete;
    mvTextureRenderer_OGL& operator=(const mvTextureRenderer_OGL&) = delete;
    // Deletes the texture, the depth buffer and the framebuffer in the context they were made
    // in (the one current at construction) while that lives.
    virtual ~mvTextureRenderer_OGL();

    // Directs drawing into the target, remembering the framebuffer that was bound, so targets
    // nest: a pass drawn into another target's capture returns there. Nothing for a target
    // that could not be made (drawing stays where it was).
    void begin();
    // Binds the remembered framebuffer again and, for a mipmapped target, regenerates the
    // mipmaps from the new image.
    void end();
    // Binds the texture to the active unit's 2D target.
    void bind();
    // Unbinds it again; a target must not be bound while it is drawn into.
    void release();

    bool isMade() const { return framebuffer != 0; }

    // Whether a target of this size is within the GL's texture and renderbuffer limits (the
    // current context's); an empty size never is.
    static bool fitsLimits(int32_t width, int32_t height);

    uint32_t texture = 0;
    // The target's size in pixels; 0 x 0 when it could not be made.
    float width = 0;
    float height = 0;

protected:
    // Makes the texture (always) and, when the GL has framebuffer objects and the size fits its
    // limits, the framebuffer with a depth buffer.
    mvTextureRenderer_OGL(int32_t internalFormat, int32_t width, int32_t height, bool mipmap);

private:
    bool attach(int32_t width, int32_t height);

    uint32_t framebuffer = 0;
    uint32_t depthBuffer = 0;
    int32_t previousFramebuffer = 0;
    bool mipmapped;
    mvContextId m_context;
};

// 8-bit RGBA.
class mv2DTextureRenderer_OGL : public mvTextureRenderer_OGL {
public:
    mv2DTextureRenderer_OGL(int32_t width, int32_t height, bool mipmap);
};

// 16-bit floating-point RGBA: keeps values above 1 for the bright pass.
class mvFloatTextureRenderer_OGL : public mvTextureRenderer_OGL {
public:
    mvFloatTextureRenderer_OGL(int32_t width, int32_t height, bool mipmap);
};
