// Keyset scripts: run once, read through typed getters, deleted.
#include "engine/mvKeysetObject.h"

#include <utility>

#include "core/mvInput.h"
#include "engine/mvSettingsScript.h"
#include "script/mvBlock.h"

void mvKeysetObject::loadKeyset(const std::string& path) {
    const mvSettingsScript settings(path);
    // A nested load from readKeyset gets its own script; this one is back afterwards.
    const mvSettingsScript* const outer = m_settings;
    std::string outerPath = path;
    m_settings = &settings;
    std::swap(m_path, outerPath);
    readKeyset();
    m_settings = outer;
    m_path = std::move(outerPath);
}

void mvKeysetObject::reportSetting(const std::string& name, const std::string& problem) const {
    deliverScriptError("Scripting error in \"" + m_path + "\"\n$" + name + " " + problem);
}

void mvKeysetObject::readKeyset() {}

bool mvKeysetObject::getBool(const std::string& name, bool defaultValue) const {
    return m_settings ? m_settings->readBool(name, defaultValue) : defaultValue;
}

float mvKeysetObject::getFloat(const std::string& name, float defaultValue) const {
    if (!m_settings || !m_settings->hasGlobal(name)) return defaultValue;
    if (!m_settings->holdsNumber(name)) {
        reportSetting(name, "is not a number: '" + m_settings->readText(name) + "'");
        return defaultValue;
    }
    return m_settings->readFloat(name, defaultValue);
}

int32_t mvKeysetObject::getKey(const std::string& name, int32_t defaultValue) const {
    if (!m_settings || !m_settings->hasGlobal(name)) return defaultValue;
    const std::string text = m_settings->readText(name);
    const int32_t code = findKeyCode(text);
    // "Undefined" is key 0's own name: it keeps the default, unreported.
    if (code == KEY_UNDEFINED && text != getKeyName(KEY_UNDEFINED)) reportSetting(name, "names no key: '" + text + "'");
    return code != KEY_UNDEFINED ? code : defaultValue;
}
