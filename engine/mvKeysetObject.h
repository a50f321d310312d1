// mvKeysetObject: key bindings and input settings read from a keyset script. loadKeyset runs the
// script once, lets the derived class read the globals it wants through typed getters with
// defaults (readKeyset), and throws the script away again.
#pragma once

#include <cstdint>
#include <string>

class mvSettingsScript;

class mvKeysetObject {
public:
    mvKeysetObject() = default;
    virtual ~mvKeysetObject() = default;
    mvKeysetObject(const mvKeysetObject&) = delete;
    mvKeysetObject& operator=(const mvKeysetObject&) = delete;

    // Loads the script at path through the data index (a missing file is reported and gives an
    // empty script), runs it under the scripting module, calls readKeyset and deletes it.
    void loadKeyset(const std::string& path);

    // The keyset script's global of that name; the default outside readKeyset or when the
    // script has no such global. getKey reads the global's text as a key name; getFloat takes
    // only a number. A value that names no key, or is no number, is reported as a script error
    // of the keyset and gives the default.
    bool getBool(const std::string& name, bool defaultValue) const;
    float getFloat(const std::string& name, float defaultValue) const;
    int32_t getKey(const std::string& name, int32_t defaultValue) const;

protected:
    // Reads the settings through the getters; the base reads nothing.
    virtual void readKeyset();

private:
    // Reports a setting of the keyset being read that cannot be used.
    void reportSetting(const std::string& name, const std::string& problem) const;

    // Set only while loadKeyset runs.
    const mvSettingsScript* m_settings = nullptr;
    std::string m_path;
};
