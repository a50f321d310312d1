// mvSettingsScript: a small data file run once as a script of the scripting module, whose globals
// are then read as settings (keysets, shader descriptions). The script goes with the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/mvWeak.h"

class mvScript;
class mvScripting;

class mvSettingsScript {
public:
    // Loads path through the data index (a missing file is reported and runs as an empty
    // script) and runs it under the scripting module, without one when the root has none.
    explicit mvSettingsScript(const std::string& path);
    // Deletes the script, or leaves it to the scripting module while its code still runs.
    ~mvSettingsScript();
    mvSettingsScript(const mvSettingsScript&) = delete;
    mvSettingsScript& operator=(const mvSettingsScript&) = delete;

    // No script error was reported while the text was parsed and run.
    bool ranWithoutErrors() const { return m_ranWithoutErrors; }

    // The global of that name converted as the language converts it; the default when the
    // script has no such global.
    std::string readText(const std::string& name, const std::string& defaultValue = {}) const;
    int32_t readInt(const std::string& name, int32_t defaultValue = 0) const;
    float readFloat(const std::string& name, float defaultValue = 0) const;
    bool readBool(const std::string& name, bool defaultValue = false) const;
    // Whether the script has a global of that name holding a number (a bool counts as one).
    bool hasGlobal(const std::string& name) const;
    bool holdsNumber(const std::string& name) const;
    // The texts of an array's elements in key order, the one text of any other value, none
    // without the global.
    std::vector<std::string> readTextList(const std::string& name) const;

private:
    mvWeak<mvScripting> m_scripting;
    mvScript* m_script = nullptr;
    bool m_ranWithoutErrors = false;
};
