// Settings scripts: run once under the scripting module, read through typed getters.
#include "engine/mvSettingsScript.h"

#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "script/mvBlock.h"
#include "script/mvRef.h"
#include "script/mvScript.h"
#include "script/mvVArray.h"

namespace {

// The root keeps the scripting module by handle: a script may have moved another module in
// front of it among the root's children.
mvScripting* findScriptingModule() {
    mvMain* root = mvMain::instance();
    // The cast gives null for a missing module and for one of another type, so the callers have a
    // single case to handle.
    return root ? dynamic_cast<mvScripting*>(root->scriptingModule()) : nullptr;
}

} // namespace

mvSettingsScript::mvSettingsScript(const std::string& path) : m_scripting(findScriptingModule()) {
    // Counted around the parse as well: syntax errors are reported there.
    const uint64_t errorsBefore = scriptErrorCount();
    // The getters use m_script without a null check, so they rely on getting a script object here
    // even when the file is missing.
    m_script = createScriptFromFile(m_scripting.get(), path);
    // Only the globals the run leaves behind matter; its result is a reference owned here and is
    // dropped at once.
    if (mvVariant* result = m_script->evaluate()) result->release();
    m_ranWithoutErrors = scriptErrorCount() == errorsBefore;
}

// The weak handle turns null once the module is gone, and is null from the start without one. No
// module can then take the script over, so it is deleted directly.
mvSettingsScript::~mvSettingsScript() {
    if (mvScripting* scripting = m_scripting.get())
        scripting->disposeScript(m_script);
    else
        delete m_script;
}

// The mvRef owns the reference getGlobal returns and releases it after the conversion. The default
// replaces only an absent global: one that converts to an empty text is returned as such. The
// other typed getters work alike.
std::string mvSettingsScript::readText(const std::string& name,
                                       const std::string& defaultValue) const {
    const mvRef value(m_script->getGlobal(name));
    return value ? value->toText() : defaultValue;
}

int32_t mvSettingsScript::readInt(const std::string& name, int32_t defaultValue) const {
    const mvRef value(m_script->getGlobal(name));
    return value ? value->toInt() : defaultValue;
}

float mvSettingsScript::readFloat(const std::string& name, float defaultValue) const {
    const mvRef value(m_script->getGlobal(name));
    return value ? value->toFloat() : defaultValue;
}

bool mvSettingsScript::readBool(const std::string& name, bool defaultValue) const {
    const mvRef value(m_script->getGlobal(name));
    return value ? value->toBool() : defaultValue;
}

bool mvSettingsScript::hasGlobal(const std::string& name) const {
    return mvRef(m_script->getGlobal(name)).get() != nullptr;
}

// Tests the stored type without converting: a global holding the text "12" gives false, although
// readInt would still return its toInt().
bool mvSettingsScript::holdsNumber(const std::string& name) const {
    const mvRef value(m_script->getGlobal(name));
    if (!value) return false;
    const mvValueType type = value->typeId();
    return type == VT_BOOL || type == VT_INT || type == VT_FLOAT;
}

std::vector<std::string> mvSettingsScript::readTextList(const std::string& name) const {
    const mvRef value(m_script->getGlobal(name));
    if (!value) return {};
    // The array is the object value holds, so value must outlive the loop.
    const mvVArray* array = asArray(value.get());
    if (!array) return {value->toText()};
    std::vector<std::string> texts;
    iterCursor* cursor = array->iterBegin();
    // Each element arrives as a reference to release once its text is copied; null ends the walk.
    while (mvVariant* element = array->iterNext(cursor)) {
        texts.push_back(element->toText());
        element->release();
    }
    return texts;
}
