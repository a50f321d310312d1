// Keyset scripts: run once, read through typed getters, deleted.
#include "core/mvKeysetObject.h"

#include <memory>

#include "core/mvInput.h"
#include "core/mvMain.h"
#include "core/mvMemoryFile.h"
#include "script/mvScript.h"
#include "script/mvScripting.h"

void mvKeysetObject::loadKeyset(const std::string& path) {
    auto script = std::make_unique<mvScript>(nullptr);
    // The root keeps the scripting module by handle: a script may have moved another module
    // in front of it among the root's children.
    mvMain* root = mvMain::instance();
    script->setOwner(root ? dynamic_cast<mvScripting*>(root->scriptingModule()) : nullptr);
    script->setFileName(path);
    {
        const mvMemoryFile file(path, true);
        script->loadText(file.text() ? file.text() : "");
    }
    if (mvVariant* result = script->evaluate()) {
        result->release();
    }
    // A nested load from readKeyset gets its own script; this one is back afterwards.
    mvScript* const outer = m_script;
    m_script = script.get();
    readKeyset();
    m_script = outer;
}

void mvKeysetObject::readKeyset() {}

mvVariant* mvKeysetObject::getGlobal(const std::string& name) const {
    return m_script ? m_script->getGlobal(name) : nullptr;
}

bool mvKeysetObject::getBool(const std::string& name, bool defaultValue) const {
    mvVariant* value = getGlobal(name);
    if (!value) {
        return defaultValue;
    }
    const bool result = value->toBool();
    value->release();
    return result;
}

float mvKeysetObject::getFloat(const std::string& name, float defaultValue) const {
    mvVariant* value = getGlobal(name);
    if (!value) {
        return defaultValue;
    }
    const float result = value->toFloat();
    value->release();
    return result;
}

int32_t mvKeysetObject::getKey(const std::string& name, int32_t defaultValue) const {
    mvVariant* value = getGlobal(name);
    if (!value) {
        return defaultValue;
    }
    const int32_t code = findKeyCode(value->toText());
    value->release();
    return code != 0 ? code : defaultValue;
}
