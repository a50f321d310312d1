// Base of every engine object scripts can see: a reference count, the table of script event
// handlers, and the member dispatch (callMethod for calls and reads, setProperty for writes).
//
// Dispatch convention: a class's callMethod compares the name exactly against its own members;
// a member that needs N arguments matches only a call with N. Anything it does not claim goes to
// its base class's callMethod with the same arguments, ending here, where it fires the event of
// that name. setProperty likewise; unclaimed names are ignored.
#pragma once

#include <map>
#include <string>

#include "script/mvVariant.h"

class mvScriptObject {
public:
    mvScriptObject();
    virtual ~mvScriptObject();
    mvScriptObject(const mvScriptObject&) = delete;
    mvScriptObject& operator=(const mvScriptObject&) = delete;

    // The declared class name ("mvModule", "mvTimer", ...); every engine class overrides it.
    virtual const char* className() const;

    // A new reference or null. Here: fires the event `name` with args.
    virtual mvVariant* callMethod(const std::string& name, mvBlock* caller, const mvArgList& args);
    // value is borrowed. Here: nothing.
    virtual void setProperty(const std::string& name, mvVariant* value);
    // Appends after the handlers already registered under name; duplicates run twice.
    virtual void addEventHandler(const std::string& name, mvFunction* handler);
    // Removes the first registration of handler under name.
    virtual void removeEventHandler(const std::string& name, mvFunction* handler);
    // Runs the handlers of name in registration order with this object as $_; the last result
    // (a new reference) or null. args may be null. The dispatch list is fixed when it starts,
    // and the object and every listed handler are kept safe for the whole dispatch: a handler
    // that deletes the object, adds or removes handlers, or destroys another handler's script
    // does not break it (a handler that died meanwhile is skipped).
    virtual mvVariant* fireEvent(const std::string& name, const mvArgList* args);

    mvScriptObject* addRef();
    // True when this call deleted the object.
    bool release();
    int32_t refCount() const { return m_refCount; }

    // The object's identity for scripts; 0 only when the handle range is spent.
    int32_t handle() const { return m_handle; }
    bool hasEventHandler(const std::string& name) const { return m_handlers.count(name) != 0; }

private:
    std::multimap<std::string, mvFunction*> m_handlers;
    int32_t m_refCount = 1;
    int32_t m_handle;
};
