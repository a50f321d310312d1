// GL extension names and entry points.
#include "platform/mvGLEntryPoints.h"

#include <SDL.h>
#include <GL/gl.h>

#include <utility>

namespace {

// Answers which GL extensions exist and where their functions are, from SDL and GL or from
// replacements held in one shared mvGLSources. Each query looks for a replacement first, so a
// setter counts from the next call. getWindowSystemExtensions derives its answer from
// getGLExtensions and so follows a replaced source too.
struct mvGLSources {
    mvGLProcLoader loader;
    mvGLExtensionSource extensions;
};

mvGLSources& sources() {
    static mvGLSources instance;
    return instance;
}

}  // namespace

void setGLProcLoader(mvGLProcLoader loader) {
    sources().loader = std::move(loader);
}

void setGLExtensionSource(mvGLExtensionSource source) {
    sources().extensions = std::move(source);
}

void* getGLProcAddress(const char* name) {
    if (sources().loader) {
        return sources().loader(name);
    }
    return SDL_GL_GetProcAddress(name);
}

std::string getGLExtensions() {
    if (sources().extensions) {
        return sources().extensions();
    }
    if (SDL_GL_GetCurrentContext() == nullptr) {
        return {};
    }
    const auto* names = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // A core profile context gives null for GL_EXTENSIONS, and a std::string must not be built
    // from null.
    return names != nullptr ? names : "";
}

std::string getWindowSystemExtensions() {
    const std::string gl = getGLExtensions();
    const bool framebufferObjects = gl.find("GL_ARB_framebuffer_object") != std::string::npos ||
                                    gl.find("GL_EXT_framebuffer_object") != std::string::npos;
    return framebufferObjects ? "WGL_ARB_pixel_format WGL_ARB_pbuffer WGL_ARB_render_texture"
                              : "WGL_ARB_pixel_format";
}
