// The texture cache.
#include "render/mvTextures_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "render/mvDDS.h"
#include "render/mvGLExtensions.h"

namespace {

// Loads DDS files into GL textures and shares them by name through a counted cache. A first
// acquire generates a texture, parses the file, sets the sampling state and uploads level 0; later
// ones only raise the count, and release deletes at zero. Failed files yield the default texture
// without a cache entry. A cache tied to a device must be opened before init, so that its textures
// are made in the device's context.
void uploadLevel0(const mvDdsImage& image) {
    if (image.compressed) {
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, image.format, GLsizei(image.width),
                               GLsizei(image.height), 0, GLsizei(image.dataSize), image.data);
        return;
    }
    // Rows are tightly packed: 24-bit rows of odd widths are not 4-byte aligned.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // A 24-bit row 3 pixels wide takes 9 bytes; with an alignment of 4 the GL would step 12 and
    // skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(image.width), GLsizei(image.height), 0,
                 image.format, GL_UNSIGNED_BYTE, image.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

const char* const MSG_BEFORE_WINDOW =
    "The texture cache cannot be initialised before its window: the window's init initialises it!";

} // namespace

mvTextures_OGL::mvTextures_OGL(mvModule* owner, const float* anisotropy)
    : mvModule(owner), m_anisotropy(anisotropy) {}

mvTextures_OGL::~mvTextures_OGL() {
    const mvContextScope own(m_context);
    if (!own.bound()) return;
    for (const auto& [name, entry] : m_cache) glDeleteTextures(1, &entry.texture);
}

bool mvTextures_OGL::init() {
    // Loading the default texture now could put it in the wrong context.
    if (m_waiting) {
        mvMain::errorMsg(MSG_BEFORE_WINDOW);
        return false;
    }
    loadDefault();
    return mvModule::init();
}

void mvTextures_OGL::open() {
    m_waiting = false;
    // A context already recorded is kept, since the destructor deletes all textures in that one.
    if (m_context == 0) m_context = mvContextScope::current();
    loadDefault();
}

void mvTextures_OGL::loadDefault() {
    if (m_defaultLoaded) return;
    // Set before the load, so a default file that fails is not tried again here; acquire then
    // returns the still unset default, 0.
    m_defaultLoaded = true;
    m_defaultTexture = acquire(DEFAULT_TEXTURE);
}

uint32_t mvTextures_OGL::acquire(const std::string& name) {
    if (name.empty()) return 0;
    auto found = m_cache.find(name);
    if (found != m_cache.end()) {
        // Two acquires give a count of 2, so the first release leaves the texture alive and the
        // second deletes it.
        ++found->second.referenceCount;
        return found->second.texture;
    }
    if (m_context == 0) m_context = mvContextScope::current();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The setting is read through the pointer at each load, so a change affects later loads only.
    if (!loadDdsTexture(texture, name, m_anisotropy ? *m_anisotropy : 0.0f)) {
        glDeleteTextures(1, &texture);
        return m_defaultTexture;
    }
    m_cache[name] = {texture, 1};
    return texture;
}

void mvTextures_OGL::release(const std::string& name) {
    auto found = m_cache.find(name);
    if (found == m_cache.end()) return;
    if (--found->second.referenceCount > 0) return;
    // The id is read from the entry, so deletion must precede the erase.
    glDeleteTextures(1, &found->second.texture);
    m_cache.erase(found);
}

bool mvTextures_OGL::loadDdsTexture(uint32_t texture, const std::string& name, float anisotropy) {
    mvMemoryFile file(name, true);
    if (file.size() == 0) return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The clamp to 0 keeps a negative value from turning into a huge unsigned limit.
    mvDdsResult dds = parseDds(file.data(), file.size(), uint32_t(std::max(maxSize, 0)));
    if (!dds.ok) {
        if (!dds.message.empty()) mvMain::errorMsg(dds.message);
        mvMain::errorMsg("Invalid texture file: '" + name + "'!");
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Below 1 (the default 0, or NaN) means no anisotropic filtering; the GL refuses values
    // below 1.
    if (hasGLExtension("GL_EXT_texture_filter_anisotropic"))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy >= 1 ? anisotropy : 1.0f);
    // This must be set before the upload, because specifying level 0 is what triggers building the
    // smaller levels.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    uploadLevel0(dds.image);
    return true;
}
