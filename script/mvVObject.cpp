// Object and script values.
#include "script/mvVObject.h"

#include "script/mvHandleRegistry.h"
#include "script/mvLanguageSeam.h"
#include "script/mvScript.h"
#include "script/mvScriptObject.h"
#include "script/mvValueWalk.h"

// An object value's toInt() is its handle, so object values and plain numbers go through the same
// lookup. The result is borrowed.
mvScriptObject* objectFromValue(const mvVariant* value) {
    return value ? mvHandleRegistry::findObject(value->toInt()) : nullptr;
}

mvVObject::mvVObject(mvScriptObject* object) : m_handle(object ? object->handle() : 0) {}

// Looks the handle up on every call, so a pointer from here should not be kept across script code
// that may delete the object.
mvScriptObject* mvVObject::object() const { return mvHandleRegistry::findObject(m_handle); }

// Copies the stored handle without resolving it, so the clone of a value whose object is gone
// still answers true to namesDeadObject().
mvVariant* mvVObject::clone() { return new mvVObject(m_handle); }

// A handle whose object is gone reads as 0, so doAssignFrom(), which goes through here, stores 0
// rather than the stale number.
int32_t mvVObject::toInt() const { return object() ? m_handle : 0; }

mvVariant* mvVObject::readName() const {
    mvScriptObject* named = object();
    return named ? named->readName() : nullptr;
}

std::string mvVObject::toText() const { return mvValueWalk::text(*this, mvValueWalk::TEXT); }

std::string mvVObject::toSourceText() const {
    return mvValueWalk::text(*this, mvValueWalk::SOURCE_TEXT);
}

mvVariant* mvVObject::callMethod(const std::string& name, mvBlock* caller,
                                 const mvArgList& args) {
    mvScriptObject* named = object();
    return named ? named->callMethod(name, caller, args) : nullptr;
}

void mvVObject::setProperty(const std::string& name, mvVariant* value, mvBlock* caller) {
    mvScriptObject* named = object();
    // A null value must be ruled out before refusedWrite() is given a reference to it. A refused
    // write leaves the property as it was.
    if (named && value && !named->refusedWrite(name, *value, caller))
        named->setProperty(name, value);
}

mvVScript::mvVScript(mvScript* script) : m_handle(mvHandleRegistry::handleOf(script)) {}

mvScript* mvVScript::script() const { return mvHandleRegistry::findScript(m_handle); }

mvVariant* mvVScript::clone() { return new mvVScript(m_handle); }

int32_t mvVScript::toInt() const { return script() ? m_handle : 0; }

std::string mvVScript::toText() const {
    mvScript* named = script();
    return named ? languageSeam().scriptFileName(named) : std::string();
}

std::string mvVScript::toSourceText() const {
    mvScript* named = script();
    // The 0 is unquoted, which tells a missing script apart from one whose file name is "0".
    return named ? '"' + languageSeam().scriptFileName(named) + '"' : "0";
}

mvVariant* mvVScript::callMethod(const std::string& name, mvBlock* caller,
                                 const mvArgList& args) {
    mvScript* named = script();
    if (!named)
        return nullptr;
    mvLanguageSeam& seam = languageSeam();
    // The built-in names are tested before the script's own functions, so a script function called
    // "updateFileVars" is not reached from here.
    if (name == "updateFileVars") {
        if (refusedInNetworkGame(caller, name))
            return nullptr;
        std::string reason;
        if (!seam.updateFileVars(named, args, reason))
            seam.reportError(caller, "Updating script \"" + seam.scriptFileName(named) + "\" failed" +
                                         (reason.empty() ? "" : ": " + reason));
        // Null comes back on success and failure alike; a failure shows only in the reported
        // error.
        return nullptr;
    }
    // With any other number of arguments the call falls through to the script's own "clearEvent"
    // function or global.
    if (name == "clearEvent" && args.size() == 2) {
        if (refusedOnPlayerScript(caller, *named, name))
            return nullptr;
        // A dead or forged object has no registrations left to clear.
        mvScriptObject* target =
            args[0] ? mvHandleRegistry::findObject(args[0]->toInt()) : nullptr;
        if (target && args[1])
            seam.clearEvent(named, target, args[1]->toText());
        return nullptr;
    }
    // The function runs with the caller's rights: a game script's call keeps a game script's.
    mvVariant* result = nullptr;
    // Once callFunction() reports true its result is final, even a null one: a global of the same
    // name is then not read.
    if (seam.callFunction(named, name, args, result, caller))
        return result;
    return seam.getGlobal(named, name, caller);
}

void mvVScript::setProperty(const std::string& name, mvVariant* value, mvBlock* caller) {
    mvScript* named = script();
    // The null tests come first because refusedOnPlayerScript() takes the script by reference.
    if (!named || !value || refusedOnPlayerScript(caller, *named, "Setting $" + name))
        return;
    // adoptOrClone() runs only after the checks, so a refused write leaves no value behind to
    // release.
    languageSeam().setVariable(named, name, value->adoptOrClone(), caller);
}
