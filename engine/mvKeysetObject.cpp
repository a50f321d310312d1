// Keyset scripts: run once, read through typed getters, deleted.
#include "engine/mvKeysetObject.h"

#include <memory>

#include "core/mvInput.h"
#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "script/mvRef.h"
#include "script/mvScript.h"

void mvKeysetObject::loadKeyset(const std::string& path) {
    // The root keeps the scripting module by handle: a script may have moved another module
    // in front of it among the root's children.
    mvMain* root = mvMain::instance();
    std::unique_ptr<mvScript> script(createScriptFromFile(
        root ? dynamic_cast<mvScripting*>(root->scriptingModule()) : nullptr, path));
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
    const mvRef value(getGlobal(name));
    return value ? value->toBool() : defaultValue;
}

float mvKeysetObject::getFloat(const std::string& name, float defaultValue) const {
    const mvRef value(getGlobal(name));
    return value ? value->toFloat() : defaultValue;
}

int32_t mvKeysetObject::getKey(const std::string& name, int32_t defaultValue) const {
    const mvRef value(getGlobal(name));
    const int32_t code = value ? findKeyCode(value->toText()) : 0;
    return code != 0 ? code : defaultValue;
}
