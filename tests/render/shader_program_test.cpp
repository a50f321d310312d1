// GLSL shaders: every shipped shader compiles and links, compile errors are shown once, and
// binding sets the uniforms the description names.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mvSystem.h"
#include "render/mvShader_OGL.h"
#include "renderTesting.h"

namespace {

namespace fs = std::filesystem;

class ShaderProgram : public RenderTest {
protected:
    // The base fixture comes up first and headless mode last, and TearDown undoes them in reverse.
    // The tests read compile errors from stderr, so headless mode has to be on before a shader is
    // compiled.
    void SetUp() override {
        RenderTest::SetUp();
        setHeadless(true); // message boxes become stderr lines
    }
    void TearDown() override {
        setHeadless(false);
        RenderTest::TearDown();
    }

    // Makes a shader under root, attached but not yet compiled. Both fields have to be set before
    // compile(), because only the uniforms asked for get a location. Bit i of textures asks for
    // texture i, so 0x1 | 0x4 asks for 0 and 2.
    template <typename Shader> Shader* make(uint32_t textures, uint32_t parameters) {
        auto* shader = new Shader(&root);
        shader->attachToOwner();
        shader->textures = textures;
        shader->parameters = parameters;
        return shader;
    }
};

// The source names a description gives a stage: "name" or ["name", ...].
std::vector<std::string> global(const std::string& description, const std::string& name) {
    std::smatch match;
    // Group 1 takes either a whole bracketed list or a single quoted string. The name is pasted in
    // unescaped, so it may hold no regex metacharacters.
    std::regex pattern("\\$" + name + "\\s*=\\s*(\\[[^\\]]*\\]|\"[^\"]*\")");
    if (!std::regex_search(description, match, pattern)) return {};
    // A named copy, because the iterator below keeps reading from this string. For $vertex = ["a",
    // "b"] it holds the bracketed list, and the loop extracts a and b.
    const std::string value = match[1].str();
    const std::regex quoted("\"([^\"]*)\"");
    std::vector<std::string> names;
    for (std::sregex_iterator it(value.begin(), value.end(), quoted), end; it != end; ++it)
        names.push_back((*it)[1].str());
    return names;
}

TEST_F(ShaderProgram, EveryShippedShaderCompilesAndLinks) {
    const char* source = std::getenv("MV_SOURCE_DIR");
    fs::path shaders = fs::path(source ? source : ".") / "data" / "shaders";
    int count = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(shaders)) {
        if (entry.path().extension() != ".shader") continue;
        SCOPED_TRACE(entry.path().string());
        std::string description = readBytes(entry.path());
        fs::path dir = entry.path().parent_path();
        auto sources = [&](const char* stage) {
            std::vector<std::string> texts;
            for (const std::string& name : global(description, stage))
                texts.push_back(readBytes(dir / (name + ".glsl")));
            return texts;
        };
        const std::vector<std::string> vertex = sources("vertex");
        const std::vector<std::string> fragment = sources("fragment");
        // A stage without sources, or a source without text, ends the test here, before compile()
        // sees it.
        ASSERT_FALSE(vertex.empty());
        ASSERT_FALSE(fragment.empty());
        for (const std::string& text : vertex) ASSERT_FALSE(text.empty());
        for (const std::string& text : fragment) ASSERT_FALSE(text.empty());
        bool skin = description.find("BONEx") != std::string::npos;
        testing::internal::CaptureStderr();
        if (skin) {
            // For the skin shader, parameters is the number of bones it may load, not a mask of
            // uniforms.
            auto* shader = make<mvSkinShader_GLSL>(0x7, 8);
            EXPECT_TRUE(shader->compile(vertex, fragment));
            // A linker may drop a uniform that nothing uses, so a valid location also shows that
            // the linked program really reads the bones.
            EXPECT_GE(shader->bonesLocation, 0);
        } else {
            EXPECT_TRUE(make<mvShader_GLSL>(0x7, 0)->compile(vertex, fragment));
        }
        // Warnings count too: anything shown since the capture began fails the shader. The capture
        // has to end in each round, since only one can be open at a time.
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        ++count;
    }
    // Keeps the test from passing on an empty directory. Adding or removing a .shader file means
    // changing this number.
    EXPECT_EQ(12, count);
}

const char* const VERTEX = "void main() { gl_Position = ftransform(); }";
// Each uniform feeds the colour so that the linker keeps it. A location of -1 then means that the
// shader was not asked for it.
const char* const FRAGMENT =
    "uniform sampler2D texture0; uniform sampler2D texture2; uniform mat4 matrix;\n"
    "uniform vec3 eyepos; uniform float timer;\n"
    "void main() { gl_FragColor = texture2D(texture0, vec2(0.0)) + texture2D(texture2, "
    "vec2(0.0)) + matrix[3] + vec4(eyepos, timer); }";

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(ShaderProgram, CompileErrorsShowOneBoxAndStop) {
    struct Case {
        const char* vertex;
        const char* fragment;
        const char* caption;
        bool fragmentMade;
    };
    // One failure per stage: a syntax error in the vertex source, an int assigned to a vec4 in the
    // fragment source, and a function declared but never defined, which only linking can notice.
    // The flag tells whether the fragment shader object exists by then.
    const Case cases[] = {
        {"void main() { gl_Position = ; }", FRAGMENT, "Vertex Shader Compile Error: ", false},
        {VERTEX, "void main() { gl_FragColor = 1; }", "Fragment Shader Compile Error: ", true},
        {VERTEX, "void helper(); void main() { helper(); gl_FragColor = vec4(1.0); }",
         "Linking Error: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto* shader = make<mvShader_GLSL>(1, 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(shader->compile(c.vertex, c.fragment));
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(0u, shown.find(c.caption)) << shown;
        // Comparing addresses gives 1 for the case's own caption and 0 for the others, so a
        // failure must not lead on to the box of a later stage. It works because c is a reference
        // into cases.
        for (const Case& other : cases)
            EXPECT_EQ(&other == &c, occurrences(shown, other.caption)) << shown;
        EXPECT_EQ(c.fragmentMade, shader->fragmentShader != 0);
        shader->destroy(); // the objects go with the shader
    }
}

TEST_F(ShaderProgram, BindSetsTheUniformsItsDescriptionNames) {
    auto* shader = make<mvShader_GLSL>(0x1 | 0x4, mvShader_OGL::PARAMETER_MATRIX);
    ASSERT_TRUE(shader->compile(VERTEX, FRAGMENT));
    EXPECT_GE(shader->textureLocations[0], 0);
    EXPECT_EQ(-1, shader->textureLocations[1]);
    EXPECT_GE(shader->textureLocations[2], 0);
    EXPECT_EQ(-1, shader->eyeposLocation); // declared, but not asked for
    EXPECT_EQ(-1, shader->timerLocation);

    mvModule first(&root), second(&root);
    mvMatrix moved;
    // Element 12 is the x translation in OpenGL's column order, the first entry of the matrix[3]
    // column that FRAGMENT reads.
    moved.m[12] = 5;
    second.setMatrix(moved);
    shader->update(0.25f);
    EXPECT_EQ(0.25f, shader->timer);

    shader->bind(&first, true);
    GLint unit = -1;
    glGetUniformiv(shader->program, shader->textureLocations[2], &unit);
    EXPECT_EQ(2, unit);
    glGetUniformiv(shader->program, shader->textureLocations[0], &unit);
    EXPECT_EQ(0, unit);
    shader->bind(&second, false); // same program: only the matrix changes
    GLfloat matrix[16] = {};
    glGetUniformfv(shader->program, shader->matrixLocation, matrix);
    EXPECT_EQ(5.0f, matrix[12]);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLint(shader->program), current);
    shader->unbind();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(0, current);
    first.destroy();
    second.destroy();
    // GL keeps an error flag until it is read, so this one check covers the calls before it.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(ShaderProgram, SkinShaderLoadsAtMostItsBoneLimit) {
    std::string vertex = "uniform mat4 bones[2];\n"
                         "void main() { gl_Position = gl_ModelViewProjectionMatrix * (bones[0] * "
                         "gl_Vertex + bones[1] * gl_Vertex); }";
    auto* shader = make<mvSkinShader_GLSL>(0, 2);
    ASSERT_TRUE(shader->compile(vertex, "void main() { gl_FragColor = vec4(1.0); }"));
    mvMatrix bones[3];
    // The x translations are 1, 2 and 3, so a 2 read back from bones[1] shows that the second
    // matrix landed in its own slot.
    for (int i = 0; i < 3; ++i) bones[i].m[12] = float(i + 1);
    // The program has to be current before loadBones(), since plain uniform calls write to the
    // program in use.
    shader->bind(nullptr, true);
    shader->loadBones(bones, 3); // the third is beyond the limit and not read
    GLfloat loaded[16] = {};
    glGetUniformfv(shader->program, glGetUniformLocation(shader->program, "bones[1]"), loaded);
    EXPECT_EQ(2.0f, loaded[12]);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

} // namespace
