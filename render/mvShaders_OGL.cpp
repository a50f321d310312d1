// The shader cache and shader descriptions.
#include "render/mvShaders_OGL.h"

#include <algorithm>
#include <vector>

#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "engine/mvSettingsScript.h"
#include "render/mvShader_OGL.h"

namespace {

// Keys of the data index are relative and never climb: an absolute path or a ".." component
// would reach files beside the data.
bool leavesDataDirectory(const std::string& path) {
    if (path.starts_with('/')) return true;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

void reportOutside(const std::string& path) {
    mvMain::errorMsg("Shader file \"" + path + "\" lies outside the data directory!");
}

// A source text; empty, and reported, when the path leaves the data, the file is missing or
// it holds no text.
std::string loadSource(const std::string& path) {
    if (leavesDataDirectory(path)) {
        reportOutside(path);
        return {};
    }
    mvMemoryFile file(path);
    if (!file.text()) return {};
    if (file.text()[0] == 0) mvMain::errorMsg("Shader source \"" + path + "\" is empty!");
    return file.text();
}

// The texts of a stage's sources, each loaded (and reported) as loadSource does.
std::vector<std::string> loadSources(const std::string& directory,
                                     const std::vector<std::string>& names) {
    std::vector<std::string> texts;
    for (const std::string& name : names) texts.push_back(loadSource(directory + name + ".glsl"));
    return texts;
}

// True for no texts or an empty one: a stage without a source name or text.
bool hasEmptyText(const std::vector<std::string>& texts) {
    return texts.empty() || std::ranges::any_of(texts, &std::string::empty);
}

// What a description leaves in its globals once it has run.
struct Description {
    bool ranWithoutErrors;
    std::vector<std::string> vertex;
    std::vector<std::string> fragment;
    uint32_t attributes;
    uint32_t textures;
    uint32_t parameters;
};

Description runDescription(const std::string& path) {
    const mvSettingsScript script(path);
    return {script.ranWithoutErrors(),
            script.readTextList("vertex"),
            script.readTextList("fragment"),
            uint32_t(script.readInt("attributes")),
            uint32_t(script.readInt("textures")),
            uint32_t(script.readInt("parameters"))};
}

} // namespace

mvShaders_OGL::mvShaders_OGL(mvModule* owner, bool glsl)
    : mvModule(owner), m_glsl(glsl) {
    if (glsl) {
        m_defaultShader = new mvShader_GLSL(this); // never compiled: fixed-function drawing
    } else {
        m_defaultShader = new mvShader_OGL(this);
    }
    m_defaultShader->attachToOwner();
    m_defaultShader->addRef();
    m_defaultShader->textures = 1;
}

mvShaders_OGL::~mvShaders_OGL() {
    for (auto& [path, shader] : m_cache) {
        if (shader != m_defaultShader) shader->release();
    }
    m_defaultShader->release();
}

mvShader_OGL* mvShaders_OGL::getShader(const std::string& path) {
    if (!m_glsl) return m_defaultShader;
    if (auto found = m_cache.find(path); found != m_cache.end()) return found->second;
    // Entered before the run: a description that asks for itself gets the default shader.
    m_cache.emplace(path, m_defaultShader);
    if (isDestroyed()) return m_defaultShader;
    // The description may destroy the cache, or drop every other reference to it: then the
    // default shader went with it. A shader is made only for a cache that stayed in its tree.
    addRef();
    mvShader_OGL* shader = loadShader(path);
    if (release()) return nullptr;
    if (!shader) return m_defaultShader;
    shader->addRef();
    m_cache[path] = shader;
    return shader;
}

mvShader_OGL* mvShaders_OGL::loadShader(const std::string& path) {
    if (leavesDataDirectory(path)) {
        reportOutside(path);
        return nullptr;
    }
    const Description description = runDescription(path);
    if (isDestroyed()) return nullptr;

    // Errors were reported by the language; half a description is not drawn with.
    if (!description.ranWithoutErrors || hasEmptyText(description.vertex) ||
        hasEmptyText(description.fragment))
        return nullptr;
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    const std::vector<std::string> vertexTexts = loadSources(directory, description.vertex);
    const std::vector<std::string> fragmentTexts = loadSources(directory, description.fragment);
    if (hasEmptyText(vertexTexts) || hasEmptyText(fragmentTexts)) return nullptr;

    mvShader_OGL* shader =
        createShader(description.attributes, description.textures, description.parameters);
    if (shader && !shader->compile(vertexTexts, fragmentTexts)) {
        shader->destroyAndRelease();
        return nullptr;
    }
    return shader;
}

mvShader_OGL* mvShaders_OGL::createShader(uint32_t attributes, uint32_t textures,
                                          uint32_t parameters) {
    if (!m_glsl) return nullptr;
    mvShader_OGL* shader;
    if (parameters & mvShader_OGL::BONE_LIMIT_MASK)
        shader = new mvSkinShader_GLSL(this);
    else
        shader = new mvShader_GLSL(this);
    shader->attachToOwner();
    shader->attributes = attributes;
    shader->textures = textures;
    shader->parameters = parameters;
    return shader;
}

void mvShaders_OGL::bind(mvShader_OGL* shader, mvModule* module) {
    shader->bind(module, shader != m_currentShader);
    m_currentShader = shader;
}

void mvShaders_OGL::unbind() {
    if (!m_currentShader) return;
    m_currentShader->unbind();
    m_currentShader = nullptr;
}
