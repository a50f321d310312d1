// Capability loaders against a faked driver, and against the real one when a window opens.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/mvGLEntryPoints.h"
#include "render/mvGLExtensions.h"
#include "support/mvGLTestContext.h"

namespace {

// A driver with the given extension string whose entry points are all found but `missing`.
class FakeDriver : public ::testing::Test {
protected:
    // The extension source and the proc loader outlive a test, so both are cleared here; otherwise
    // the faked answers would reach the tests that follow, the real driver's among them.
    void TearDown() override {
        setGLExtensionSource({});
        setGLProcLoader({});
    }
    // Each call replaces both fakes, so a test can switch drivers midway. The lambdas hold copies
    // of the arguments, because they are called after install has returned.
    void install(std::string extensions, std::set<std::string> missing = {}) {
        setGLExtensionSource([extensions] { return extensions; });
        setGLProcLoader([missing](const char* name) -> void* {
            // Its address only serves as a non-null answer. It is not a function, so the loaders
            // under test must not call what they are given.
            static int entryPoint;
            return missing.count(name) != 0 ? nullptr : &entryPoint;
        });
    }
};

}  // namespace

TEST_F(FakeDriver, ExtensionsGateEveryLoader) {
    // Every entry point is found here, so the refusals can only come from the empty extension
    // string.
    install("");
    EXPECT_FALSE(loadGlsl());
    EXPECT_FALSE(loadOcclusionQuery());
    EXPECT_FALSE(loadVertexAttributes());
    EXPECT_FALSE(loadVertexBuffers());
    EXPECT_FALSE(loadPbuffers());
    EXPECT_FALSE(loadPointSprites());
    EXPECT_FALSE(hasRequiredFeatures());

    install("GL_ARB_shading_language_100 GL_ARB_fragment_shader GL_ARB_shader_objects GL_ARB_vertex_shader "
            "GL_ARB_occlusion_query GL_ARB_vertex_program GL_ARB_vertex_buffer_object GL_ARB_point_parameters "
            "GL_ARB_point_sprite GL_SGIS_generate_mipmap GL_ARB_texture_compression "
            "GL_EXT_texture_compression_s3tc GL_ARB_multitexture GL_ARB_framebuffer_object");
    EXPECT_TRUE(loadGlsl());
    EXPECT_TRUE(loadOcclusionQuery());
    EXPECT_TRUE(loadVertexAttributes());
    EXPECT_TRUE(loadVertexBuffers());
    EXPECT_TRUE(loadPbuffers());
    EXPECT_TRUE(loadPointSprites());
    EXPECT_TRUE(hasRequiredFeatures());
    // Cg stays unavailable even with all these extensions and every entry point found.
    EXPECT_FALSE(loadCg());
}

TEST_F(FakeDriver, AMissingEntryPointFailsItsLoader) {
    // The extension is listed, so the refusal comes from the entry point alone; the second install
    // finds it and the same loader succeeds.
    install("GL_ARB_vertex_program GL_ARB_multitexture", {"glBindAttribLocationARB"});
    EXPECT_FALSE(loadVertexAttributes());
    install("GL_ARB_vertex_program", {});
    EXPECT_TRUE(loadVertexAttributes());
}

TEST_F(FakeDriver, SubstringsCount) {
    install("GL_ARB_occlusion_query2");  // a longer name holds the tested one
    EXPECT_TRUE(hasGLExtension("GL_ARB_occlusion_query"));
    EXPECT_TRUE(loadOcclusionQuery());
    install("GL_ARB_multitexture");  // no framebuffer objects: no render targets
    // The pixel format extension is reported although the installed string does not list it, while
    // the pbuffer answer is no without framebuffer objects.
    EXPECT_TRUE(hasWGLExtension("WGL_ARB_pixel_format"));
    EXPECT_FALSE(hasWGLExtension("WGL_ARB_pbuffer"));
    EXPECT_FALSE(loadPbuffers());
}

using RealDriver = mvGLTestContext;

TEST_F(RealDriver, MesaOffersTheRenderersNeeds) {
    EXPECT_TRUE(hasRequiredFeatures());
    EXPECT_TRUE(loadGlsl());
    EXPECT_TRUE(loadVertexBuffers());
    EXPECT_TRUE(loadOcclusionQuery());
    EXPECT_TRUE(loadPbuffers());
}
