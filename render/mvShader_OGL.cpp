// Fixed-function and GLSL shaders.
#define GL_GLEXT_PROTOTYPES
#include "render/mvShader_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <vector>

#include "platform/mvSystem.h"
#include "render/mvVideo_OGL.h"

namespace {

// Compiles GLSL programs and feeds them their uniforms for each drawn module, with a base class
// whose compile fails and whose bind does nothing. A shader's textures and parameters words must
// be set before compile, because they decide which uniform locations are looked up. On bind these
// words select what is sent to the GL: samplers, eye position and timer when the shader changes,
// the matrix for each module. The skinning variant adds a bone array, loaded separately while its
// program is current.
constexpr GLsizei INFO_LOG_SIZE = 4096;
const char* const SAMPLER_NAMES[mvShader_OGL::TEXTURE_UNITS] = {"texture0", "texture1",
                                                                 "texture2", "texture3"};

// Compiles one stage from its sources; on failure shows its log under caption and returns false.
bool compileStage(GLuint shader, std::span<const std::string> sources, const char* caption) {
    std::vector<const GLchar*> texts;
    for (const std::string& source : sources) texts.push_back(source.c_str());
    // With null lengths the GL reads each text up to its terminating zero; it copies them, so the
    // pointer array may end with this call.
    glShaderSource(shader, GLsizei(texts.size()), texts.data(), nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status) return true;
    GLchar log[INFO_LOG_SIZE] = {};
    glGetShaderInfoLog(shader, INFO_LOG_SIZE, nullptr, log);
    showMessage(log, caption);
    return false;
}

} // namespace

bool mvShader_OGL::update(float dt) {
    timer += dt;
    return mvModule::update(dt);
}

bool mvShader_OGL::compile(std::span<const std::string>, std::span<const std::string>) {
    return false;
}

bool mvShader_OGL::compile(const std::string& vertexText, const std::string& fragmentText) {
    // The call is virtual, so a skinning shader compiled this way also finds its bones.
    return compile({&vertexText, 1}, {&fragmentText, 1});
}

void mvShader_OGL::bind(mvModule*, bool) {}

void mvShader_OGL::unbind() {}

mvShader_GLSL::~mvShader_GLSL() {
    const mvContextScope own(m_context);
    if (!own.bound()) return;
    if (vertexShader) glDeleteShader(vertexShader);
    if (fragmentShader) glDeleteShader(fragmentShader);
    if (program) glDeleteProgram(program);
}

// Each id goes into its member as soon as it is made, so after an early return the destructor
// still finds it.
bool mvShader_GLSL::compile(std::span<const std::string> vertexSources,
                            std::span<const std::string> fragmentSources) {
    program = glCreateProgram();
    vertexShader = glCreateShader(GL_VERTEX_SHADER);
    if (!compileStage(vertexShader, vertexSources, "Vertex Shader Compile Error")) return false;
    glAttachShader(program, vertexShader);
    fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    if (!compileStage(fragmentShader, fragmentSources, "Fragment Shader Compile Error"))
        return false;
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (!status) {
        GLchar log[INFO_LOG_SIZE] = {};
        glGetProgramInfoLog(program, INFO_LOG_SIZE, nullptr, log);
        showMessage(log, "Linking Error");
        return false;
    }
    // Bit n of textures stands for unit n: with textures = 5 (binary 101), texture0 and texture2
    // are looked up and the other two stay at -1.
    for (uint32_t n = 0; n < TEXTURE_UNITS; ++n) {
        textureLocations[n] =
            (textures >> n & 1) ? glGetUniformLocation(program, SAMPLER_NAMES[n]) : -1;
    }
    // A location of -1, whether the bit is clear or the program lacks the name, is ignored by the
    // glUniform calls.
    auto locate = [&](uint32_t bit, const char* name) {
        return (parameters & bit) ? glGetUniformLocation(program, name) : -1;
    };
    matrixLocation = locate(PARAMETER_MATRIX, "matrix");
    eyeposLocation = locate(PARAMETER_EYEPOS, "eyepos");
    timerLocation = locate(PARAMETER_TIMER, "timer");
    return true;
}

void mvShader_GLSL::bind(mvModule* module, bool changed) {
    if (changed) {
        // This must come first, as glUniform calls write to the program in use.
        glUseProgram(program);
        if (program == 0) return; // the default shader: fixed-function drawing
        for (uint32_t n = 0; n < TEXTURE_UNITS; ++n) {
            // A sampler takes the unit's index, not a texture id.
            if (textures >> n & 1) glUniform1i(textureLocations[n], GLint(n));
        }
        if (parameters & PARAMETER_EYEPOS) {
            // With another kind of video device, eyepos keeps its former value.
            if (auto* device = dynamic_cast<mvVideo_OGL*>(video())) {
                const mvVector3& eye = device->eyePosition;
                glUniform3f(eyeposLocation, eye.x, eye.y, eye.z);
            }
        }
        if (parameters & PARAMETER_TIMER) glUniform1f(timerLocation, timer);
    }
    // The matrix differs between modules, so it is sent even when the shader stays the same.
    if (program != 0 && module && (parameters & PARAMETER_MATRIX))
        glUniformMatrix4fv(matrixLocation, 1, GL_FALSE, module->matrix().m);
}

void mvShader_GLSL::unbind() { glUseProgram(0); }

bool mvSkinShader_GLSL::compile(std::span<const std::string> vertexSources,
                                std::span<const std::string> fragmentSources) {
    if (!mvShader_GLSL::compile(vertexSources, fragmentSources)) return false;
    // Locations exist only once the program is linked, hence after the base compile.
    bonesLocation = glGetUniformLocation(program, "bones");
    return true;
}

void mvSkinShader_GLSL::loadBones(const mvMatrix* matrices, int32_t count) const {
    // The limit is the low byte of parameters: 0x13C gives 0x3C = 60, so a count of 80 loads 60
    // matrices.
    count = std::min<int32_t>(count, int32_t(boneLimit()));
    if (count <= 0) return;
    // Reads count * 16 consecutive floats, so the matrices must lie back to back.
    glUniformMatrix4fv(bonesLocation, count, GL_FALSE, matrices[0].m);
}
