// Extension tests of the current GL context and the loaders that decide the video device's
// capability flags. Renderer code calls the GL functions themselves directly (the system's GL
// library exports them); a loader answers whether they may be used: every extension it needs
// is named and every entry point it needs is found.
#pragma once

#include <string>

// name occurs anywhere in the context's extension string (a plain substring search).
bool hasGLExtension(const std::string& name);
// name occurs in the window-system extension string.
bool hasWGLExtension(const std::string& name);

bool loadGlsl();
// Never available in this engine.
bool loadCg();
bool loadOcclusionQuery();
bool loadVertexAttributes();
bool loadVertexBuffers();
// Render targets: "WGL_ARB_pbuffer" and "WGL_ARB_render_texture", which stand for framebuffer
// objects here, and the framebuffer-object entry points.
bool loadPbuffers();
bool loadPointSprites();
// The minimum the renderer needs: mipmap generation, S3TC compressed textures, multitexturing
// and their entry points.
bool hasRequiredFeatures();
