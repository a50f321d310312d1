// The texture cache of the video device: one GL texture per DDS file name, shared by reference
// count, with "textures/default.dds" standing in for files that cannot be used.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/mvModule.h"
#include "platform/mvPlatformWindow.h"

struct mvDdsImage;

struct mvTextureEntry {
    uint32_t texture = 0;
    int32_t referenceCount = 0;
};

class mvTextures_OGL : public mvModule {
public:
    static constexpr const char* DEFAULT_TEXTURE = "textures/default.dds";

    // anisotropy is the video device's setting, read at every load; makes no GL call.
    mvTextures_OGL(mvModule* owner, const float* anisotropy);
    // Deletes every cached texture, whatever its count, in the context they were made in while
    // that lives.
    ~mvTextures_OGL() override;
    const char* className() const override { return "mvTextures_OGL"; }

    // Loads the default texture (the GL context must be current) unless it was loaded already,
    // then inits the children. A device's cache waiting for its device to open refuses, with an
    // "errorMsg" that names the order, and gives false.
    bool init() override;

    // The device's cache: its textures live in the context its device opens in, so until the
    // device opens it (open) its init is refused.
    void waitForOpening() { m_waiting = true; }
    // Done by the device as it opens, its context current: textures are made in this context
    // from now on, the default texture first.
    void open();

    // The texture of a file, loaded on the first acquire; each acquire is matched by a release.
    // The empty name gives 0; a file that cannot be used gives the default texture, uncached, so
    // the next acquire tries (and reports) it again.
    uint32_t acquire(const std::string& name);
    // Lowers the count of a cached name; at 0 the texture is deleted. Other names are ignored.
    void release(const std::string& name);
    // Reads the DDS file through the data index and uploads it into texture with trilinear
    // filtering, repeat wrapping, the anisotropy (at least 1) and GL-generated mipmaps. Reports
    // "Invalid texture file: '<name>'!" for a file it cannot use and returns false.
    bool loadDdsTexture(uint32_t texture, const std::string& name, float anisotropy);

    uint32_t defaultTexture() const { return m_defaultTexture; }
    // The cached names with their textures and counts (tests, diagnostics).
    const std::map<std::string, mvTextureEntry>& cache() const { return m_cache; }

private:
    // Once: the default texture stands in for every file that cannot be used.
    void loadDefault();

    std::map<std::string, mvTextureEntry> m_cache;
    uint32_t m_defaultTexture = 0;
    bool m_defaultLoaded = false;
    bool m_waiting = false;
    const float* m_anisotropy;
    // The context current when the first texture was made (the device's caller binds its own).
    mvContextId m_context = 0;
};
