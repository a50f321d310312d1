// Shaders: one way of drawing a material. mvShader_OGL carries its description's three words
// and a running timer and draws fixed-function; mvShader_GLSL compiles a GLSL program and sets
// its uniforms ("texture0".."texture3", "matrix", "eyepos", "timer") when bound for a module;
// mvSkinShader_GLSL adds the "bones" matrix array for skinning on the graphics card.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/mvMatrix.h"
#include "engine/mvModule.h"
#include "platform/mvPlatformWindow.h"

class mvShader_OGL : public mvModule {
public:
    // Texture units whose samplers the engine sets, and the uniform bits of the parameters word.
    static constexpr uint32_t TEXTURE_UNITS = 4;
    static constexpr uint32_t PARAMETER_MATRIX = 0x100;
    static constexpr uint32_t PARAMETER_EYEPOS = 0x200;
    static constexpr uint32_t PARAMETER_TIMER = 0x400;
    static constexpr uint32_t BONE_LIMIT_MASK = 0xFF;
    static constexpr uint32_t WEIGHT_COUNT_MASK = 0xF;
    static constexpr uint32_t ATTRIBUTE_TANGENT = 0x10000;

    explicit mvShader_OGL(mvModule* owner) : mvModule(owner), drawOrder(++s_shadersMade) {}
    const char* className() const override { return "mvShader_OGL"; }

    // Advances the timer, then updates the children.
    bool update(float dt) override;

    // Compiles the program from each stage's sources, handed to the GL together in order (so
    // only the first may hold the #version line); the fixed-function shader has none.
    virtual bool compile(std::span<const std::string> vertexSources,
                         std::span<const std::string> fragmentSources);
    // The same with one source per stage.
    bool compile(const std::string& vertexText, const std::string& fragmentText);
    // Makes the shader current for drawing module; changed is true when another shader (or none)
    // was current.
    virtual void bind(mvModule* module, bool changed);
    virtual void unbind();

    uint32_t attributes = 0;
    uint32_t textures = 0;
    uint32_t parameters = 0;
    float timer = 0;
    // Creation order from 1: the place of the shader's group in the opaque pass, so the draw
    // order never depends on where shaders lie in memory.
    const uint32_t drawOrder;

private:
    static inline uint32_t s_shadersMade = 0;
};

class mvShader_GLSL : public mvShader_OGL {
public:
    // Its objects belong to the context current now (the device's callers bind their own).
    explicit mvShader_GLSL(mvModule* owner) : mvShader_OGL(owner), m_context(mvContextScope::current()) {}
    // Deletes the vertex shader, the fragment shader and the program, those that were made, in
    // the context they were made in while that lives.
    ~mvShader_GLSL() override;
    const char* className() const override { return "mvShader_GLSL"; }

    // A failure shows the GL's log in a box captioned "Vertex Shader Compile Error", "Fragment
    // Shader Compile Error" or "Linking Error" and returns false; objects made before it stay
    // until destruction. Then looks up the uniforms that `textures` and `parameters` name.
    using mvShader_OGL::compile;
    bool compile(std::span<const std::string> vertexSources,
                 std::span<const std::string> fragmentSources) override;
    // When changed: uses the program and sets the samplers, "eyepos" and "timer". Every time:
    // "matrix" to the module's matrix. Without a program (the default shader) it selects
    // fixed-function drawing.
    void bind(mvModule* module, bool changed) override;
    void unbind() override;

    uint32_t program = 0;
    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    int32_t textureLocations[TEXTURE_UNITS] = {-1, -1, -1, -1};
    int32_t matrixLocation = -1;
    int32_t eyeposLocation = -1;
    int32_t timerLocation = -1;

private:
    mvContextId m_context;
};

class mvSkinShader_GLSL : public mvShader_GLSL {
public:
    explicit mvSkinShader_GLSL(mvModule* owner) : mvShader_GLSL(owner) {}
    const char* className() const override { return "mvSkinShader_GLSL"; }

    // The GLSL compile, then the location of "bones".
    using mvShader_GLSL::compile;
    bool compile(std::span<const std::string> vertexSources,
                 std::span<const std::string> fragmentSources) override;
    // Loads count matrices (at most the bone limit), untransposed, into "bones"; the program
    // must be current.
    void loadBones(const mvMatrix* matrices, int32_t count) const;

    uint32_t boneLimit() const { return parameters & BONE_LIMIT_MASK; }

    int32_t bonesLocation = 0;
};
