// The texture cache: sharing by reference count, failures reported on every acquire and never
// cached, the default texture, and uploads of every DDS format.
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include "render/mvGLExtensions.h"
#include "render/mvTextures_OGL.h"
#include "renderTesting.h"
#include "support/mvDdsBytes.h"

namespace {

class TextureCache : public RenderTest {
protected:
    // Tests write their files, the default texture among them, before calling this. The cache gets
    // the address of anisotropy and not its value, so a test can still change the setting
    // afterwards.
    mvTextures_OGL* makeCache() {
        auto* cache = new mvTextures_OGL(&root, &anisotropy);
        cache->attachToOwner();
        cache->init();
        return cache;
    }

    // Zero leaves anisotropic filtering off. The cache points at this member, so it has to stay in
    // place as long as the cache is used.
    float anisotropy = 0;
};

// Two acquires make the count 2. The first release brings it to 1 and the texture stays; the
// second removes both the GL texture and the cache entry.
TEST_F(TextureCache, SharedTextureIsDeletedAfterTheLastRelease) {
    copyShipped("textures/default.dds");
    writeData("a.dds", mvDdsBytes::bgra(4, 4).build());
    mvTextures_OGL* cache = makeCache();
    ASSERT_NE(0u, cache->defaultTexture());
    uint32_t first = cache->acquire("a.dds");
    EXPECT_EQ(first, cache->acquire("a.dds"));
    EXPECT_NE(cache->defaultTexture(), first);
    cache->release("a.dds");
    EXPECT_TRUE(glIsTexture(first));
    EXPECT_EQ(1, cache->cache().at("a.dds").referenceCount);
    cache->release("a.dds");
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(0u, cache->cache().count("a.dds"));
    cache->release("a.dds"); // no longer cached: ignored
    cache->release("never.dds");
    // An empty name means no texture: the result is 0, not the default texture, and no error is
    // reported.
    EXPECT_EQ(0u, cache->acquire(""));
    EXPECT_TRUE(errors.empty());
}

TEST_F(TextureCache, FailuresAreReportedOnEveryAcquireAndNeverCached) {
    copyShipped("textures/default.dds");
    writeData("dxt2.dds", mvDdsBytes::dxt("DXT2", 4, 4).build());
    // A 5 by 3 image that lacks its last byte: the header is intact, but the pixel data is shorter
    // than it promises.
    std::vector<uint8_t> shortFile = mvDdsBytes::bgr(5, 3).build();
    shortFile.pop_back();
    writeData("short.dds", shortFile);
    // A width of 1 << 20 is 1048576 pixels, which the cache has to refuse.
    writeData("wide.dds", mvDdsBytes::bgra(1 << 20, 1).build());
    writeData("zero.dds", mvDdsBytes::bgra(0, 4).build());
    writeData("empty.dds", {});
    writeData("text.dds", {'h', 'e', 'l', 'l', 'o'});
    mvTextures_OGL* cache = makeCache();
    const uint32_t fallback = cache->defaultTexture();
    ASSERT_NE(0u, fallback);

    struct Case {
        const char* name;
        std::vector<std::string> messages;
    };
    // The lists are compared whole, so both the number and the order of the messages matter. The
    // unsupported format reports twice, first the reason and then the file, while an empty file
    // falls back silently.
    const Case cases[] = {
        {"missing.dds", {"File \"missing.dds\" not found!"}},
        {"dxt2.dds", {"DXT2 texture format is not supported!", "Invalid texture file: 'dxt2.dds'!"}},
        {"short.dds", {"Invalid texture file: 'short.dds'!"}},
        {"wide.dds", {"Invalid texture file: 'wide.dds'!"}},
        {"zero.dds", {"Invalid texture file: 'zero.dds'!"}},
        {"text.dds", {"Invalid texture file: 'text.dds'!"}},
        {"empty.dds", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second attempt has to report the same again. Had the first left an entry in the
        // cache, the message would be missing.
        for (int attempt = 0; attempt < 2; ++attempt) {
            errors.clear();
            EXPECT_EQ(fallback, cache->acquire(c.name));
            EXPECT_EQ(c.messages, errors);
            EXPECT_EQ(0u, cache->cache().count(c.name));
        }
        cache->release(c.name); // a failed name holds nothing
        // Failed names all share the fallback, so releasing one of them must not delete it.
        EXPECT_TRUE(glIsTexture(fallback));
    }
}

TEST_F(TextureCache, WithoutTheDefaultFileFailuresDrawUntextured) {
    mvTextures_OGL* cache = makeCache();
    EXPECT_EQ(0u, cache->defaultTexture());
    EXPECT_EQ((std::vector<std::string>{"File \"textures/default.dds\" not found!"}), errors);
    // With no default to fall back on, a failure gives 0, the GL name for no texture.
    EXPECT_EQ(0u, cache->acquire("missing.dds"));
}

// Reads level 0 of the bound texture back as RGBA bytes.
std::vector<uint8_t> readBack(uint32_t texture, int width, int height) {
    // The cast comes first so that the product is computed in size_t. GL writes exactly this many
    // bytes, as rows of four-byte pixels need no padding at an alignment of 1.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// GL by default expects rows to start at multiples of 4 bytes. Rows of 3 and 5 BGR pixels take 9
// and 15 bytes, so an upload with that default would read each later row too far along and shear
// the picture.
TEST_F(TextureCache, UncompressedRowsOfAnyWidthUploadUnsheared) {
    for (mvDdsBytes d : {mvDdsBytes::bgr(3, 3), mvDdsBytes::bgr(5, 2), mvDdsBytes::bgra(3, 2)}) {
        std::vector<uint8_t> file = d.build();
        std::string name = "t";
        name += std::to_string(d.width) + "x" + std::to_string(d.height) + (d.masks[3] ? "a" : "") + ".dds";
        writeData(name, file);
    }
    mvTextures_OGL* cache = makeCache();
    for (mvDdsBytes d : {mvDdsBytes::bgr(3, 3), mvDdsBytes::bgr(5, 2), mvDdsBytes::bgra(3, 2)}) {
        // Has to build the same name as the loop that wrote the files: t3x3.dds, t5x2.dds and
        // t3x2a.dds, where the a marks an alpha mask.
        std::string name = "t";
        name += std::to_string(d.width) + "x" + std::to_string(d.height) + (d.masks[3] ? "a" : "") + ".dds";
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = d.build();
        uint32_t texture = cache->acquire(name);
        std::vector<uint8_t> pixels = readBack(texture, int(d.width), int(d.height));
        const int bytes = d.masks[3] ? 4 : 3;
        for (uint32_t i = 0; i < d.width * d.height; ++i) {
            // Pixels begin at byte 128, after the 4 byte magic and the 124 byte DDS header. The
            // file holds blue first and the read back gives red first, hence the swapped indices.
            const uint8_t* bgr = file.data() + 128 + i * bytes;
            ASSERT_EQ(bgr[2], pixels[i * 4 + 0]) << i;
            ASSERT_EQ(bgr[1], pixels[i * 4 + 1]) << i;
            ASSERT_EQ(bgr[0], pixels[i * 4 + 2]) << i;
            // An image without alpha has to read back as opaque.
            ASSERT_EQ(bytes == 4 ? bgr[3] : 255, pixels[i * 4 + 3]) << i;
        }
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(TextureCache, FilteringAndAnisotropy) {
    writeData("a.dds", mvDdsBytes::bgra(8, 8).build());
    writeData("b.dds", mvDdsBytes::bgra(8, 8).build());
    mvTextures_OGL* cache = makeCache();
    auto parameter = [](uint32_t texture, GLenum name) {
        GLfloat value = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameterfv(GL_TEXTURE_2D, name, &value);
        return value;
    };
    uint32_t a = cache->acquire("a.dds");
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, int(parameter(a, GL_TEXTURE_MIN_FILTER)));
    EXPECT_EQ(GL_REPEAT, int(parameter(a, GL_TEXTURE_WRAP_T)));
    if (hasGLExtension("GL_EXT_texture_filter_anisotropic")) {
        EXPECT_EQ(1.0f, parameter(a, GL_TEXTURE_MAX_ANISOTROPY_EXT)); // 0 asked: off
        anisotropy = 4;
        // Needs a file not acquired before: a.dds is already cached with the old setting, while
        // b.dds is uploaded after the change.
        EXPECT_EQ(4.0f, parameter(cache->acquire("b.dds"), GL_TEXTURE_MAX_ANISOTROPY_EXT));
    }
    // The GL made the mipmaps: level 3 (1x1) exists.
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, a);
    // An 8 by 8 image halves to 4, 2 and 1, so level 3 is the last. A level that does not exist
    // would give a width of 0.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(1, width);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(TextureCache, CompressedUploadsTakeTheirBlockSize) {
    if (!hasGLExtension("GL_EXT_texture_compression_s3tc")) GTEST_SKIP() << "no S3TC";
    writeData("dxt1.dds", mvDdsBytes::dxt("DXT1", 64, 64).build());
    writeData("dxt5.dds", mvDdsBytes::dxt("DXT5", 5, 3).build());
    writeData("dxt3.dds", mvDdsBytes::dxt("DXT3", 8, 4).build());
    mvTextures_OGL* cache = makeCache();
    struct Case {
        const char* name;
        GLint format, size;
    };
    // Sizes count whole 4 by 4 blocks, 8 bytes each for DXT1 and 16 for the others. 64 by 64 is 16
    // * 16 * 8 = 2048; 5 by 3 rounds up to 2 by 1 blocks, so 2 * 16 = 32, the same as 8 by 4.
    for (const Case& c : {Case{"dxt1.dds", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 2048},
                          Case{"dxt5.dds", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 32},
                          Case{"dxt3.dds", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 32}}) {
        SCOPED_TRACE(c.name);
        glBindTexture(GL_TEXTURE_2D, cache->acquire(c.name));
        GLint format = 0, size = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
        EXPECT_EQ(c.format, format);
        EXPECT_EQ(c.size, size);
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

} // namespace
