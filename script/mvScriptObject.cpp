// Script object base: reference count, event handlers and event dispatch.
#include "script/mvScriptObject.h"

#include <cassert>
#include <vector>

#include "script/mvHandleRegistry.h"
#include "script/mvLanguageSeam.h"
#include "script/mvValueFactory.h"

mvScriptObject::mvScriptObject() : m_handle(mvHandleRegistry::addObject(this)) {}

mvScriptObject::~mvScriptObject() {
    // The handlers' scripts erase their records of our registrations, so a script destroyed
    // later never calls back into this object.
    mvLanguageSeam& seam = languageSeam();
    for (const auto& [name, handler] : m_handlers)
        if (mvHandleRegistry::handleOf(handler) != 0)
            seam.forgetEvent(handler, this, name);
    mvHandleRegistry::remove(this);
}

const char* mvScriptObject::className() const { return "mvScriptObject"; }

mvVariant* mvScriptObject::callMethod(const std::string& name, mvBlock*, const mvArgList& args) {
    return fireEvent(name, &args);
}

void mvScriptObject::setProperty(const std::string&, mvVariant*) {}

void mvScriptObject::addEventHandler(const std::string& name, mvFunction* handler) {
    if (handler)
        m_handlers.emplace(name, handler);
}

void mvScriptObject::removeEventHandler(const std::string& name, mvFunction* handler) {
    auto [first, last] = m_handlers.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (it->second == handler) {
            m_handlers.erase(it);
            return;
        }
    }
}

mvVariant* mvScriptObject::fireEvent(const std::string& name, const mvArgList* args) {
    auto [first, last] = m_handlers.equal_range(name);
    if (first == last)
        return nullptr;
    // The dispatch list holds handles, so a handler deleted by an earlier one is skipped rather
    // than called through a dangling pointer.
    std::vector<int32_t> handlers;
    for (auto it = first; it != last; ++it)
        handlers.push_back(mvHandleRegistry::handleOf(it->second));

    const mvArgList& arguments = args ? *args : mvNoArgs;
    mvVariant* self = makeVObject(this);
    // An object whose last release is deleting it (an event fired from a destructor) must not
    // be released to 0 a second time.
    const bool counted = m_refCount > 0;
    if (counted)
        addRef();
    mvLanguageSeam& seam = languageSeam();
    mvVariant* result = nullptr;
    for (int32_t handle : handlers) {
        mvFunction* handler = mvHandleRegistry::findFunction(handle);
        if (!handler || !seam.isHandlerEnabled(handler))
            continue;
        if (result)
            result->release();
        result = seam.runHandler(handler, arguments, self);
    }
    self->release();
    if (counted)
        release();
    return result;
}

mvScriptObject* mvScriptObject::addRef() {
    ++m_refCount;
    return this;
}

bool mvScriptObject::release() {
    assert(m_refCount > 0);
    if (--m_refCount > 0)
        return false;
    delete this;
    return true;
}
