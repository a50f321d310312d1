// GL extension names and entry points of the current context. SDL_GL_GetProcAddress stands in
// for wglGetProcAddress; it returns an address for every name on Linux, so callers must test
// the extension string before they trust an entry point. Tests install fakes of both.
#pragma once

#include <functional>
#include <string>

using mvGLProcLoader = std::function<void*(const char* name)>;
using mvGLExtensionSource = std::function<std::string()>;

// An empty loader restores SDL_GL_GetProcAddress.
void setGLProcLoader(mvGLProcLoader loader);
// An empty source restores glGetString(GL_EXTENSIONS).
void setGLExtensionSource(mvGLExtensionSource source);

void* getGLProcAddress(const char* name);
// The current context's extension names; empty without a context.
std::string getGLExtensions();
// The window-system extension names: "WGL_ARB_pixel_format", and "WGL_ARB_pbuffer" and
// "WGL_ARB_render_texture" when the context has framebuffer objects, with which render
// targets are made here.
std::string getWindowSystemExtensions();
