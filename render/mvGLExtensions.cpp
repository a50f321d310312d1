// GL extension tests and capability loaders.
#include "render/mvGLExtensions.h"

#include <initializer_list>

#include "platform/mvGLEntryPoints.h"

namespace {

using mvNames = std::initializer_list<const char*>;

// The test is a parameter so that the GL and the window-system extension strings share one loop.
// It stops at the first missing name, and an empty list passes.
bool hasAll(mvNames extensions, bool (*has)(const std::string&)) {
    for (const char* extension : extensions) {
        if (!has(extension)) return false;
    }
    return true;
}

// Only asks whether each lookup gives a non-null address; the address itself is dropped, because
// nothing here stores function pointers.
bool findsAll(mvNames entryPoints) {
    for (const char* entryPoint : entryPoints) {
        if (getGLProcAddress(entryPoint) == nullptr) return false;
    }
    return true;
}

// Extensions first, since the entry-point lookup answers for any name on Linux.
bool load(mvNames extensions, mvNames entryPoints) {
    // The && keeps the order: no entry point is looked up once an extension is missing.
    return hasAll(extensions, hasGLExtension) && findsAll(entryPoints);
}

}  // namespace

bool hasGLExtension(const std::string& name) {
    // A name that begins a longer one matches too: "GL_EXT_texture" is found inside
    // "GL_EXT_texture_compression_s3tc". Pass full extension names.
    return getGLExtensions().find(name) != std::string::npos;
}

bool hasWGLExtension(const std::string& name) {
    return getWindowSystemExtensions().find(name) != std::string::npos;
}

// All four extensions must be present, so a context with vertex but no fragment shaders counts as
// having no GLSL. The names are those of the ARB object interface, where glGetObjectParameterivARB
// and glGetInfoLogARB serve shaders and programs alike.
bool loadGlsl() {
    return load({"GL_ARB_shading_language_100", "GL_ARB_fragment_shader", "GL_ARB_shader_objects",
                 "GL_ARB_vertex_shader"},
                {"glCreateProgramObjectARB", "glDeleteObjectARB", "glUseProgramObjectARB",
                 "glCreateShaderObjectARB", "glShaderSourceARB", "glCompileShaderARB",
                 "glGetObjectParameterivARB", "glAttachObjectARB", "glGetInfoLogARB", "glLinkProgramARB",
                 "glGetUniformLocationARB", "glUniform4fARB", "glUniform3fvARB", "glUniform2fARB",
                 "glUniform3fARB", "glUniform1iARB", "glUniform1fARB", "glUniformMatrix3fvARB",
                 "glUniformMatrix4fvARB"});
}

bool loadCg() {
    return false;
}

// Of the names listed, only glGetQueryObjectuivARB reads a result back, so queries are refused
// without it even if they could be started and ended.
bool loadOcclusionQuery() {
    return load({"GL_ARB_occlusion_query"},
                {"glGenQueriesARB", "glDeleteQueriesARB", "glBeginQueryARB", "glEndQueryARB",
                 "glGetQueryObjectuivARB"});
}

// Decided apart from loadGlsl: the extension named here is not in that list, so one answer does
// not imply the other.
bool loadVertexAttributes() {
    return load({"GL_ARB_vertex_program"},
                {"glEnableVertexAttribArrayARB", "glDisableVertexAttribArrayARB", "glVertexAttribPointerARB",
                 "glGetAttribLocationARB", "glBindAttribLocationARB"});
}

// Mapping is required along with uploading, so a context that offers only glBufferDataARB is
// treated as having no vertex buffers.
bool loadVertexBuffers() {
    return load({"GL_ARB_vertex_buffer_object"},
                {"glGenBuffersARB", "glBindBufferARB", "glBufferDataARB", "glDeleteBuffersARB",
                 "glMapBufferARB", "glUnmapBufferARB"});
}

// Cannot go through load, which tests names against the GL extension string only. The same order
// is kept by hand, extensions before entry points.
bool loadPbuffers() {
    return hasAll({"WGL_ARB_pbuffer", "WGL_ARB_render_texture"}, hasWGLExtension) &&
           findsAll({"glGenFramebuffers", "glBindFramebuffer", "glFramebufferTexture2D",
                     "glCheckFramebufferStatus", "glDeleteFramebuffers", "glGenRenderbuffers",
                     "glBindRenderbuffer", "glRenderbufferStorage", "glFramebufferRenderbuffer",
                     "glDeleteRenderbuffers"});
}

// Both functions belong to GL_ARB_point_parameters; GL_ARB_point_sprite adds no functions, so its
// name in the extension string is the whole test for it.
bool loadPointSprites() {
    return load({"GL_ARB_point_parameters", "GL_ARB_point_sprite"},
                {"glPointParameterfARB", "glPointParameterfvARB"});
}

// The mipmap and S3TC extensions add no functions of their own, so they are tested by name alone.
// The multitexture functions are looked up under their core names, without the ARB suffix.
bool hasRequiredFeatures() {
    return load({"GL_SGIS_generate_mipmap", "GL_ARB_texture_compression", "GL_EXT_texture_compression_s3tc",
                 "GL_ARB_multitexture"},
                {"glCompressedTexImage2DARB", "glActiveTexture", "glClientActiveTexture"});
}
