// The shader cache of the video device: runs each ".shader" description once, compiles the GLSL
// program it names and keeps it by path; tracks the bound shader so that drawing switches
// programs only when the shader changes. Without GLSL every path gives the default shader,
// which draws with the fixed-function pipeline.
//
// A description is a settings script that leaves the globals "vertex" and "fragment" (each a
// source name relative to its directory, without ".glsl", or a list of them handed to the GL in
// order, such as ["lighting", "normal_f"]) and the words "attributes", "textures" and
// "parameters". One that meets script errors, names a missing or empty source, or whose paths
// leave the data directory is reported and drawn with the default shader.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/mvModule.h"

class mvShader_OGL;

class mvShaders_OGL : public mvModule {
public:
    // glsl fixes the mode for the cache's life. The caller calls attachToOwner.
    mvShaders_OGL(mvModule* owner, bool glsl);
    // Releases the references the cache holds on the shaders of its map.
    ~mvShaders_OGL() override;
    const char* className() const override { return "mvShaders_OGL"; }

    // A path is read once, whether it gave a shader or not; a description may destroy the
    // cache. Null only when the description freed the cache (nothing else held it, as the video
    // device holds a reference while it makes items).
    mvShader_OGL* getShader(const std::string& path);
    // A GLSL shader without a program yet, a child of the cache (its tree reference only);
    // null without GLSL.
    mvShader_OGL* createShader(uint32_t attributes, uint32_t textures, uint32_t parameters);

    // Makes shader current for drawing module.
    void bind(mvShader_OGL* shader, mvModule* module);
    // Leaves program drawing.
    void unbind();

    mvShader_OGL* defaultShader() const { return m_defaultShader; }
    mvShader_OGL* currentShader() const { return m_currentShader; }
    const std::map<std::string, mvShader_OGL*>& cache() const { return m_cache; }

private:
    // Runs and compiles one description, the cache held by the caller; null when it gives no
    // program or the run destroyed the cache.
    mvShader_OGL* loadShader(const std::string& path);

    // Every shader in it is held by a reference of the cache, so entries stay valid also when
    // a script destroys shaders or the cache itself.
    std::map<std::string, mvShader_OGL*> m_cache;
    mvShader_OGL* m_currentShader = nullptr;
    mvShader_OGL* m_defaultShader;
    bool m_glsl;
};
