// The shader cache: descriptions run through the script language, their GLSL sources compiled
// and kept by path; broken or hostile descriptions fall back to the default shader.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mvFileIndex.h"
#include "engine/mvEngineConstants.h"
#include "engine/mvMain.h"
#include "platform/mvSystem.h"
#include "render/mvShader_OGL.h"
#include "render/mvShaders_OGL.h"
#include "render/mvVideo_OGL.h"
#include "support/mvDataFiles.h"
#include "support/mvScriptedGLTest.h"
#include "support/mvScriptRunner.h"

namespace {

namespace fs = std::filesystem;

// Writes small shader descriptions and GLSL sources into the working directory, asks a cache for
// them by path and judges the result by whether it is the cache's default shader. File messages
// are read from runner->printed(), script errors from runner->errors() and compile errors from
// stderr. A cache keeps its answer for a path, failures included, so tests that reuse a path reset
// the file index and make a new cache for each case. The later tests cover a tree cleared during a
// load, the order of bind calls, and the choice made by a video device.
const char* const VERTEX = "void main() { gl_Position = ftransform(); }";
// Samples at a fixed coordinate, so it links with VERTEX, which passes on no texture coordinates.
const char* const FRAGMENT = "uniform sampler2D texture0;\n"
                             "void main() { gl_FragColor = texture2D(texture0, vec2(0.0)); }";

// The engine around a GL context; compile errors are written, not shown in boxes.
class ShaderCache : public mvScriptedGLTest {
protected:
    void SetUp() override {
        mvScriptedGLTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before the engine is started without a context.
        if (IsSkipped()) return;
        startEngine();
    }

    // A cache under the root, held by a reference of the test as the video device holds its own.
    mvShaders_OGL* makeCache(bool glsl) {
        auto* cache = new mvShaders_OGL(root.get(), glsl);
        cache->attachToOwner();
        // This reference outlasts the one of the tree, so a test can still use the cache after a
        // script has run MAIN.clear().
        cache->addRef();
        holds.push_back(cache);
        return cache;
    }

    // Builds the script text of a description. Source names are given without ".glsl" and are
    // looked up from the description's folder: description("v", "f") in s/a.shader sets $vertex =
    // "v", $fragment = "f" and $textures = TEXTURE0, and leads to s/v.glsl and s/f.glsl.
    static std::string description(const std::string& vertex, const std::string& fragment,
                                   const std::string& rest = "$textures = TEXTURE0;") {
        return "$vertex = \"" + vertex + "\"; $fragment = \"" + fragment + "\"; " + rest;
    }

};

TEST_F(ShaderCache, EveryShippedDescriptionLoadsAndLinks) {
    copyShipped("shaders");
    mvShaders_OGL* cache = makeCache(true);
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("shaders")) {
        if (entry.path().extension() == ".shader") paths.push_back(entry.path().generic_string());
    }
    // Keeps the loop below from passing on an empty folder. The number has to follow when a
    // description is added or removed.
    ASSERT_EQ(12u, paths.size());
    testing::internal::CaptureStderr();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        auto* shader = dynamic_cast<mvShader_GLSL*>(cache->getShader(path));
        ASSERT_NE(nullptr, shader);
        EXPECT_NE(cache->defaultShader(), shader);
        EXPECT_NE(0u, shader->program);
        // A second request must give the same object, not another compiled program.
        EXPECT_EQ(shader, cache->getShader(path));
        // Skinning descriptions name their bones and weights; the rest name neither.
        const bool skin = path.find("skin") != std::string::npos;
        EXPECT_EQ(skin, dynamic_cast<mvSkinShader_GLSL*>(shader) != nullptr);
        // The weight count is a number within the attribute word, taken out by the mask: 8 for
        // skinning shaders, 0 for the rest.
        EXPECT_EQ(skin ? 8u : 0u, shader->attributes & mvShader_OGL::WEIGHT_COUNT_MASK);
        EXPECT_EQ(path.find("normal") != std::string::npos,
                  (shader->attributes & mvShader_OGL::ATTRIBUTE_TANGENT) != 0);
        EXPECT_EQ(0x1u, shader->textures & 0x1);
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("", runner->output());
    EXPECT_TRUE(runner->errors().empty());
    EXPECT_EQ(paths.size() + 1, cache->children().size()); // each program once, and the default
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Loads the same source names from a folder, a nested folder and the top of the data, and checks
// how the words of a description become bits. BONEx24 in $parameters also turns the result into a
// skinning shader, while WEIGHTx4 alone, which all three cases have, does not.
TEST_F(ShaderCache, DescriptionWordsAndSourcesBesideIt) {
    struct Case {
        const char* path;
        const char* parameters;
        const char* shaderClass;
        uint32_t boneLimit;
    };
    const Case cases[] = {
        {"shaders/spec.shader", "BONEx24 + MATRIX", "mvSkinShader_GLSL", 24},
        {"shaders/deep/plain.shader", "MATRIX", "mvShader_GLSL", 0},
        {"top.shader", "EYEPOS + SHADER_TIMER", "mvShader_GLSL", 0},
    };
    mvShaders_OGL* cache = makeCache(true);
    for (const Case& c : cases) {
        const std::string dir = fs::path(c.path).parent_path().generic_string();
        // A path such as top.shader has no parent folder. Adding the slash regardless would make
        // the source name absolute.
        const std::string prefix = dir.empty() ? "" : dir + "/";
        writeData(c.path,
                  description("specular_v", "specular_f",
                              "$attributes = WEIGHTx4 + TANGENT; $textures = TEXTURE0 + TEXTURE2; "
                              "$parameters = " +
                                  std::string(c.parameters) + ";"));
        writeData(prefix + "specular_v.glsl", VERTEX);
        writeData(prefix + "specular_f.glsl", FRAGMENT);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        mvShader_OGL* shader = cache->getShader(c.path);
        EXPECT_STREQ(c.shaderClass, shader->className());
        // WEIGHTx4 adds the count 4 and TANGENT adds the flag 0x10000. The words are summed, so
        // each may appear only once.
        EXPECT_EQ(4u + 0x10000u, shader->attributes);
        // One bit for each texture unit: TEXTURE0 is 1 and TEXTURE2 is 4, together 5.
        EXPECT_EQ(5u, shader->textures);
        EXPECT_EQ(c.boneLimit, shader->parameters & mvShader_OGL::BONE_LIMIT_MASK);
        EXPECT_NE(0u, static_cast<mvShader_GLSL*>(shader)->program);
    }
    EXPECT_EQ("", runner->output());
}

TEST_F(ShaderCache, BrokenDescriptionsGiveTheDefaultShaderReportedOnce) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        const char* path;
        std::vector<std::string> reported; // through "errorMsg"
        // Errors of the script itself arrive in runner->errors(), apart from the messages about
        // files.
        bool scriptErrors;
    };
    const std::string good = description("v", "f");
    // Messages show the joined path as it stands, not shortened: "../../v" in s/a.shader is
    // reported as s/../../v.glsl, while "/tmp/v" stays absolute. A description that lacks a source
    // name falls back without any message.
    const std::vector<Case> cases = {
        {"missing description",
         {},
         "shaders/none.shader",
         {"File \"shaders/none.shader\" not found!"},
         false},
        {"runtime error",
         {{"s/a.shader", description("v", "f", "$textures = TEXTURE0 + $typo;")},
          {"s/v.glsl", VERTEX},
          {"s/f.glsl", FRAGMENT}},
         "s/a.shader",
         {},
         true},
        {"syntax error",
         {{"s/a.shader", description("v", "f", "$textures = TEXTURE0; if (1) { ; }")},
          {"s/v.glsl", VERTEX},
          {"s/f.glsl", FRAGMENT}},
         "s/a.shader",
         {},
         true},
        {"missing source",
         {{"s/a.shader", good}, {"s/f.glsl", FRAGMENT}},
         "s/a.shader",
         {"File \"s/v.glsl\" not found!"},
         false},
        {"empty source",
         {{"s/a.shader", good}, {"s/v.glsl", VERTEX}, {"s/f.glsl", ""}},
         "s/a.shader",
         {"Shader source \"s/f.glsl\" is empty!"},
         false},
        {"source above the data",
         {{"s/a.shader", description("../../v", "f")}, {"s/f.glsl", FRAGMENT}},
         "s/a.shader",
         {"Shader file \"s/../../v.glsl\" lies outside the data directory!"},
         false},
        {"absolute source",
         {{"a.shader", description("/tmp/v", "f")}, {"f.glsl", FRAGMENT}},
         "a.shader",
         {"Shader file \"/tmp/v.glsl\" lies outside the data directory!"},
         false},
        {"description above the data",
         {},
         "s/../../a.shader",
         {"Shader file \"s/../../a.shader\" lies outside the data directory!"},
         false},
        {"absolute description",
         {},
         "/etc/a.shader",
         {"Shader file \"/etc/a.shader\" lies outside the data directory!"},
         false},
        {"no fragment",
         {{"s/a.shader", "$vertex = \"v\";"}, {"s/v.glsl", VERTEX}},
         "s/a.shader",
         {},
         false},
        {"empty description", {{"s/a.shader", ""}}, "s/a.shader", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFileIndex();
        // Most cases share s/a.shader and its sources. Without the removal, the v.glsl written for
        // "syntax error" would still be there for "missing source".
        fs::remove_all("s");
        for (const auto& [key, text] : c.files)
            writeData(key, text);
        runner->clear();
        mvShaders_OGL* cache = makeCache(true);
        EXPECT_EQ(cache->defaultShader(), cache->getShader(c.path));
        EXPECT_EQ(cache->defaultShader(), cache->getShader(c.path)); // not read again
        // Compared after both requests, so a second reading of the files would show as a repeated
        // message.
        EXPECT_EQ(c.reported, runner->printed());
        EXPECT_EQ(c.scriptErrors, !runner->errors().empty());
        // The one child is the default shader; a failed description leaves nothing in the cache's
        // tree.
        EXPECT_EQ(1u, cache->children().size());
    }
}

// Checks that $vertex and $fragment take a list as well as a single name. The order matters twice
// over: SHARED opens with #version, which GLSL accepts only ahead of other code, and tint() has to
// be defined before the stage that calls it.
TEST_F(ShaderCache, ListedSourcesAreJoinedInOrder) {
    // Only the shared source defines tint(), so a stage compiles only with it in front.
    const char* const SHARED = "#version 110\nvec4 tint() { return vec4(0.5); }\n";
    const char* const TINTED_VERTEX = "void main() { gl_Position = ftransform() * tint().x; }";
    const char* const TINTED = "void main() { gl_FragColor = tint(); }";
    struct Case {
        const char* name;
        const char* vertex; // the values of the globals, as script text
        const char* fragment;
        std::map<std::string, std::string> files; // beside s/v.glsl
        std::vector<std::string> reported;        // through "errorMsg"
        bool compiled;
    };
    // A name that climbs with ".." is refused even if the file exists: s/../shared.glsl leads to
    // the shared.glsl this case writes. Loading goes on after a missing source, so the case with
    // both a.glsl and b.glsl absent expects two messages. An empty name or an empty list fails
    // silently.
    const std::vector<Case> cases = {
        {"shared fragment source",
         "'v'",
         "['shared', 'f']",
         {{"s/shared.glsl", SHARED}, {"s/f.glsl", TINTED}},
         {},
         true},
        {"shared vertex source",
         "['shared', 'tv']",
         "'f'",
         {{"s/shared.glsl", SHARED}, {"s/tv.glsl", TINTED_VERTEX}, {"s/f.glsl", FRAGMENT}},
         {},
         true},
        {"one listed source", "['v']", "['f']", {{"s/f.glsl", FRAGMENT}}, {}, true},
        {"missing shared source",
         "'v'",
         "['shared', 'f']",
         {{"s/f.glsl", TINTED}},
         {"File \"s/shared.glsl\" not found!"},
         false},
        {"empty shared source",
         "'v'",
         "['shared', 'f']",
         {{"s/shared.glsl", ""}, {"s/f.glsl", TINTED}},
         {"Shader source \"s/shared.glsl\" is empty!"},
         false},
        {"shared source above the data",
         "'v'",
         "['../shared', 'f']",
         {{"shared.glsl", SHARED}, {"s/f.glsl", TINTED}},
         {"Shader file \"s/../shared.glsl\" lies outside the data directory!"},
         false},
        {"own source above the data",
         "'v'",
         "['shared', '../f']",
         {{"s/shared.glsl", SHARED}, {"f.glsl", TINTED}},
         {"Shader file \"s/../f.glsl\" lies outside the data directory!"},
         false},
        {"every listed source is read",
         "['a', 'v']",
         "['b', 'f']",
         {{"s/f.glsl", FRAGMENT}},
         {"File \"s/a.glsl\" not found!", "File \"s/b.glsl\" not found!"},
         false},
        {"an empty name", "'v'", "['', 'f']", {{"s/f.glsl", FRAGMENT}}, {}, false},
        {"an empty list", "'v'", "[]", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFileIndex();
        fs::remove_all("s");
        // The cases with ".." write these two beside the folder s, where removing s does not reach
        // them.
        fs::remove("shared.glsl");
        fs::remove("f.glsl");
        writeData("s/a.shader", std::string("$vertex = ") + c.vertex + "; $fragment = " +
                                    c.fragment + "; $textures = TEXTURE0;");
        writeData("s/v.glsl", VERTEX);
        for (const auto& [key, text] : c.files)
            writeData(key, text);
        runner->clear();
        mvShaders_OGL* cache = makeCache(true);
        // The cast relies on the default shader being an mvShader_GLSL too when GLSL is on. Its
        // program is 0, which is what the failing cases compare.
        auto* shader = static_cast<mvShader_GLSL*>(cache->getShader("s/a.shader"));
        EXPECT_EQ(c.compiled, shader != cache->defaultShader());
        EXPECT_EQ(c.compiled, shader->program != 0);
        EXPECT_EQ(c.reported, runner->printed());
        EXPECT_TRUE(runner->errors().empty());
    }
}

TEST_F(ShaderCache, CompileErrorDropsTheShader) {
    writeData("s/a.shader", description("v", "f"));
    writeData("s/v.glsl", "void main() { gl_Position = ; }");
    writeData("s/f.glsl", FRAGMENT);
    mvShaders_OGL* cache = makeCache(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cache->defaultShader(), cache->getShader("s/a.shader"));
    // find() gives 0 only if the captured text begins with the message; with no message it gives
    // npos.
    EXPECT_EQ(0u, testing::internal::GetCapturedStderr().find("Vertex Shader Compile Error"));
    EXPECT_EQ(1u, cache->children().size());
}

// The script destroys the cache in the middle of its own getShader call. The sources are valid, so
// the default shader comes back because of the clearing and not because of a compile error. Later
// requests and binds must still work on the destroyed cache.
TEST_F(ShaderCache, DescriptionThatClearsTheTreeLeavesTheCacheUsable) {
    writeData("s/a.shader", "MAIN.clear(); " + description("v", "f"));
    writeData("s/v.glsl", VERTEX);
    writeData("s/f.glsl", FRAGMENT);
    mvShaders_OGL* cache = makeCache(true);
    EXPECT_EQ(cache->defaultShader(), cache->getShader("s/a.shader"));
    EXPECT_TRUE(cache->isDestroyed());
    EXPECT_EQ(cache->defaultShader(), cache->getShader("s/other.shader"));
    cache->bind(cache->defaultShader(), nullptr);
    cache->unbind();
}

// Nothing but the tree holds the device here: the description frees it, and with it the cache's
// last reference but the run's own.
TEST_F(ShaderCache, DescriptionThatFreesTheDeviceGivesNoShader) {
    writeData("s/a.shader", "MAIN.clear(); " + description("v", "f"));
    writeData("s/v.glsl", VERTEX);
    writeData("s/f.glsl", FRAGMENT);
    auto* video = new mvVideo_OGL(root.get());
    video->attachToOwner();
    // Set ahead of init(), which makes the device's shader cache.
    video->glsl = 1;
    video->init();
    // Null and not the default shader, since the default went away with its cache.
    EXPECT_EQ(nullptr, video->selectMaterialShader(0, "s/a.shader", false));
    // The video pointer is dangling by now, so the check goes through the root.
    EXPECT_TRUE(root->children().empty());
}

TEST_F(ShaderCache, WithoutGlslNoDescriptionIsRead) {
    mvShaders_OGL* cache = makeCache(false);
    // No such file exists; with GLSL off every path asked for here gives the same plain
    // mvShader_OGL.
    mvShader_OGL* shader = cache->getShader("shaders/none.shader");
    EXPECT_STREQ("mvShader_OGL", shader->className());
    EXPECT_EQ(1u, shader->textures);
    EXPECT_EQ(shader, cache->getShader("other.shader"));
    EXPECT_TRUE(cache->cache().empty());
    EXPECT_EQ("", runner->output());
    EXPECT_EQ(nullptr, cache->createShader(0, 1, 8));
}

// Records the changed flag of every bind.
class RecordingShader : public mvShader_OGL {
public:
    using mvShader_OGL::mvShader_OGL;
    void bind(mvModule* module, bool changed) override { calls.emplace_back(module, changed); }
    // Recorded just like bind(nullptr, false), so only its place in the list tells the two apart.
    void unbind() override { calls.emplace_back(nullptr, false); }
    std::vector<std::pair<mvModule*, bool>> calls;
};

TEST_F(ShaderCache, BindSwitchesOnlyWhenTheShaderChanges) {
    mvShaders_OGL* cache = makeCache(true);
    auto* a = new RecordingShader(cache);
    auto* b = new RecordingShader(cache);
    a->attachToOwner();
    b->attachToOwner();
    mvModule* m = root.get();
    cache->bind(a, m);
    cache->bind(a, nullptr);
    cache->unbind();
    cache->unbind(); // nothing current: no call
    cache->bind(a, m);
    cache->bind(b, m);
    using Calls = std::vector<std::pair<mvModule*, bool>>;
    // In order: the first bind is a change, the second of the same shader is not, then comes one
    // unbind. That unbind left nothing current, so binding again counts as a change. Switching to
    // b adds no entry here: the cache does not unbind a first.
    EXPECT_EQ((Calls{{m, true}, {nullptr, false}, {nullptr, false}, {m, true}}), a->calls);
    EXPECT_EQ((Calls{{m, true}}), b->calls);
    EXPECT_EQ(b, cache->currentShader());
}

TEST_F(ShaderCache, VideoDeviceDrawsMaterialsWithTheShippedShaders) {
    copyShipped("shaders");
    auto* video = new mvVideo_OGL(root.get());
    video->attachToOwner();
    EXPECT_EQ(nullptr, video->selectMaterialShader(0x14, "", false)); // no cache before init
    video->glsl = 1;
    video->hardwareSkinning = 1;
    video->init();
    mvShaders_OGL* cache = video->shaderCache;
    ASSERT_NE(nullptr, cache);
    struct Case {
        uint32_t flags;
        const char* name;
        bool skinned;
        const char* path; // null: the default shader
    };
    // An empty name lets the flags choose, and a given name wins over them, as in the last case.
    // 0x0D is 0x0C plus 0x01, and with that extra bit a skinned mesh gets the shader without
    // skinning. 0x10 alone gives the default, as the specular map needs the specular flag 0x04.
    const Case cases[] = {
        {0x14, "", false, "shaders/specmap.shader"},
        {0x10, "", false, nullptr},
        {0x0C, "", true, "shaders/normal_spec_skin.shader"},
        {0x0D, "", true, "shaders/normal_spec.shader"},
        {0x00, "", true, "shaders/skin.shader"},
        {0x0C, "shaders/points/default.shader", true, "shaders/points/default.shader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        mvShader_OGL* shader = video->selectMaterialShader(c.flags, c.name, c.skinned);
        if (!c.path) {
            EXPECT_EQ(cache->defaultShader(), shader);
            continue;
        }
        // The same object as from the cache itself, so the device keeps no second copy.
        EXPECT_EQ(cache->getShader(c.path), shader);
        EXPECT_NE(cache->defaultShader(), shader);
        EXPECT_NE(0u, static_cast<mvShader_GLSL*>(shader)->program);
    }
    video->hardwareSkinning = 0;
    EXPECT_EQ(cache->defaultShader(), video->selectMaterialShader(0, "", true));
}

} // namespace
