// The shader cache and shader descriptions.
#include "render/mvShaders_OGL.h"

#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "render/mvShader_OGL.h"
#include "script/mvBlock.h"
#include "script/mvScript.h"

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

std::string globalText(mvScript& script, const char* name) {
    mvVariant* value = script.getGlobal(name);
    if (!value) return {};
    std::string text = value->toText();
    value->release();
    return text;
}

uint32_t globalWord(mvScript& script, const char* name) {
    mvVariant* value = script.getGlobal(name);
    if (!value) return 0;
    const int32_t word = value->toInt();
    value->release();
    return uint32_t(word);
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
    mvShader_OGL* shader = isDestroyed() ? nullptr : loadShader(path);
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
    mvMemoryFile file(path);
    if (!file.text() || file.size() == 0) return nullptr;

    // The description may destroy the cache, or drop every other reference to it.
    addRef();
    auto* script = new mvScript(nullptr);
    // The root keeps the scripting module by handle: a script may have moved another module
    // in front of it among the root's children.
    mvMain* root = mvMain::instance();
    mvScripting* scripting = root ? dynamic_cast<mvScripting*>(root->scriptingModule()) : nullptr;
    script->setOwner(scripting);
    script->setFileName(path);
    const uint64_t errorsBefore = scriptErrorCount();
    script->loadText(file.text());
    if (mvVariant* result = script->evaluate()) result->release();
    const bool scriptFailed = scriptErrorCount() != errorsBefore;
    const std::string vertex = globalText(*script, "vertex");
    const std::string fragment = globalText(*script, "fragment");
    const uint32_t attributes = globalWord(*script, "attributes");
    const uint32_t textures = globalWord(*script, "textures");
    const uint32_t parameters = globalWord(*script, "parameters");
    if (scripting)
        scripting->disposeScript(script);
    else
        delete script;
    const bool destroyed = isDestroyed();
    if (release() || destroyed) return nullptr;

    // Errors were reported by the language; half a description is not drawn with.
    if (scriptFailed || vertex.empty() || fragment.empty()) return nullptr;
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    const std::string vertexText = loadSource(directory + vertex + ".glsl");
    const std::string fragmentText = loadSource(directory + fragment + ".glsl");
    if (vertexText.empty() || fragmentText.empty()) return nullptr;

    mvShader_OGL* shader = createShader(attributes, textures, parameters);
    if (shader && !shader->compile(vertexText, fragmentText)) {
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
