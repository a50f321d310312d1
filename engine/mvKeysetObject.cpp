// Keyset scripts: run once, read through typed getters, deleted.
#include "engine/mvKeysetObject.h"

#include "core/mvInput.h"
#include "engine/mvSettingsScript.h"

void mvKeysetObject::loadKeyset(const std::string& path) {
    const mvSettingsScript settings(path);
    // A nested load from readKeyset gets its own script; this one is back afterwards.
    const mvSettingsScript* const outer = m_settings;
    m_settings = &settings;
    readKeyset();
    m_settings = outer;
}

void mvKeysetObject::readKeyset() {}

bool mvKeysetObject::getBool(const std::string& name, bool defaultValue) const {
    return m_settings ? m_settings->readBool(name, defaultValue) : defaultValue;
}

float mvKeysetObject::getFloat(const std::string& name, float defaultValue) const {
    return m_settings ? m_settings->readFloat(name, defaultValue) : defaultValue;
}

int32_t mvKeysetObject::getKey(const std::string& name, int32_t defaultValue) const {
    const int32_t code = m_settings ? findKeyCode(m_settings->readText(name)) : 0;
    return code != 0 ? code : defaultValue;
}
