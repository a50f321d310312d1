// Script object base: reference count, event handlers and event dispatch.
#include "script/mvScriptObject.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/mvMessageHold.h"
#include "script/mvFileName.h"
#include "script/mvFunction.h"
#include "script/mvGameBoundary.h"
#include "script/mvHandleRegistry.h"
#include "script/mvLanguageSeam.h"
#include "script/mvLimits.h"
#include "script/mvRef.h"
#include "script/mvScript.h"
#include "script/mvSettledArgs.h"
#include "script/mvValueFactory.h"

mvScriptObject::mvScriptObject()
    : m_arrangedBy(mvNetworkGameScope::current()), m_handle(mvHandleRegistry::addObject(this)) {}

mvScriptObject::~mvScriptObject() {
    // The handlers' scripts erase their records of our registrations, so a script destroyed
    // later never calls back into this object.
    mvLanguageSeam& seam = languageSeam();
    for (const auto& [name, handler] : m_handlers)
        if (mvHandleRegistry::handleOf(handler.function) != 0)
            seam.forgetEvent(handler.function, this, name);
    mvHandleRegistry::remove(this);
}

const char* mvScriptObject::className() const { return "mvScriptObject"; }

mvVariant* mvScriptObject::callMethod(const std::string& name, mvBlock* caller, const mvArgList& args) {
    // Objects without members go straight to their event, in the smallest frame: handlers that
    // call their object's event recurse through here.
    if (!memberTable()) return runHandlers(name, &args, caller);
    return callMember(name, caller, args);
}

namespace {

// Holds an object for a member's run. An object whose last release is deleting it (a member
// called from a destructor) is not counted again.
class HeldObject {
public:
    explicit HeldObject(mvScriptObject& object) : m_object(object.refCount() > 0 ? &object : nullptr) {
        if (m_object) m_object->addRef();
    }
    ~HeldObject() {
        if (m_object) m_object->release();
    }
    HeldObject(const HeldObject&) = delete;
    HeldObject& operator=(const HeldObject&) = delete;

private:
    mvScriptObject* m_object;
};

// Runs a matched member. Apart from callMember, so that an event call, which recurses through
// callMember, does not carry this frame's locals.
__attribute__((noinline)) mvVariant* callMatched(mvScriptObject& object, const mvMemberTable::Match& member,
                                                 const mvArgList& args, const mvBlock* caller) {
    const HeldObject held(object);
    // Only a member that keeps what it was given may hand back a game's macro.
    if (member.keepsValues())
        return readFromObject(member.call(object, args), caller);
    if (!mvSettledArgs::needed(args)) return member.call(object, args);
    const bool destroyedBefore = object.isDestroyed();
    const mvSettledArgs settled(args, caller);
    if (object.isDestroyed() && !destroyedBefore) return nullptr;
    return member.call(object, settled.list());
}

} // namespace

mvVariant* mvScriptObject::callMember(const std::string& name, mvBlock* caller, const mvArgList& args) {
    const mvMemberTable::Match member = mvMemberTable::matchCall(memberTable(), name, args.size());
    if (!member) return runHandlers(name, &args, caller);
    if (member.refusedToGames() && refusedInNetworkGame(caller, std::string(className()) + "." + name))
        return nullptr;
    if (const int32_t at = member.fileNameArg(); at >= 0 && size_t(at) < args.size() && args[at] &&
        refusedAsFileName(caller, *args[at], std::string(className()) + "." + name))
        return nullptr;
    if (member.changes()) noteChange();
    return callMatched(*this, member, args, caller);
}

bool mvScriptObject::refusedWrite(const std::string& name, const mvVariant& value, const mvBlock* caller) const {
    if (isFixedText(value)) return false;
    const mvMemberTable::Match member = mvMemberTable::matchSet(memberTable(), name);
    return member && member.fileNameArg() == 0 &&
           refusedAsFileName(caller, value, std::string(className()) + "." + name);
}

void mvScriptObject::setProperty(const std::string& name, mvVariant* value) {
    const mvMemberTable::Match member = mvMemberTable::matchSet(memberTable(), name);
    if (!member || !value) return;
    noteChange();
    const HeldObject held(*this);
    if (member.keepsValues() || !mvSettledArgs::needed(value)) {
        member.assign(*this, value);
        return;
    }
    const bool destroyedBefore = isDestroyed();
    const mvRef settled(mvSettledArgs::settle(value, nullptr));
    if (isDestroyed() && !destroyedBefore) return;
    member.assign(*this, settled.get());
}

void mvScriptObject::addEventHandler(const std::string& name, mvFunction* handler) {
    if (handler)
        m_handlers.emplace(name, Handler{handler, mvNetworkGameScope::current()});
}

void mvScriptObject::removeEventHandler(const std::string& name, mvFunction* handler) {
    auto [first, last] = m_handlers.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (it->second.function == handler) {
            m_handlers.erase(it);
            return;
        }
    }
}

mvScriptObject::DispatchList mvScriptObject::dispatchList(const std::string& name) const {
    DispatchList list;
    auto [first, last] = m_handlers.equal_range(name);
    for (auto it = first; it != last; ++it) {
        const mvGameRights& rights = it->second.rights ? it->second.rights : m_arrangedBy;
        int32_t place = -1;
        if (rights) {
            place = int32_t(list.rights.size());
            list.rights.push_back(rights);
        }
        list.handlers.push_back({mvHandleRegistry::handleOf(it->second.function), place});
    }
    return list;
}

mvVariant* mvScriptObject::fireEvent(const std::string& name, const mvArgList* args) {
#ifndef NDEBUG
    // An engine event the class does not declare is a programming error: the reference would
    // not list it.
    if (eventTable() && !mvEventTable::declares(eventTable(), name)) {
        std::fprintf(stderr, "%s fires the undeclared event \"%s\": declare it in the class's event table\n",
                     className(), name.c_str());
        std::abort();
    }
#endif
    return runHandlers(name, args, nullptr);
}

mvVariant* mvScriptObject::runHandlers(const std::string& name, const mvArgList* args,
                                       const mvBlock* caller) {
    // The dispatch list holds handles, so a handler deleted by an earlier one is skipped rather
    // than called through a dangling pointer. (Built apart: handlers that fire events recurse
    // through this frame.)
    const DispatchList list = dispatchList(name);
    const bool readingName = std::exchange(s_readingName, false);
    if (list.handlers.empty())
        return nullptr;

    const mvArgList& arguments = args ? *args : mvNoArgs;
    mvVariant* self = makeVObject(this);
    // An object whose last release is deleting it (an event fired from a destructor) must not
    // be released to 0 a second time.
    const bool counted = m_refCount > 0;
    if (counted)
        addRef();
    mvLanguageSeam& seam = languageSeam();
    mvVariant* result = nullptr;
    for (const Dispatch& entry : list.handlers) {
        // Once a signal (or the host's budget) halted evaluation, the rest would give nothing.
        if (evaluationHalted())
            break;
        mvFunction* handler = mvHandleRegistry::findFunction(entry.handle);
        if (!handler || !seam.isHandlerEnabled(handler))
            continue;
        if (readingName && handler->getScript() && handler->getScript()->isNetworkGame())
            continue;
        if (result)
            result->release();
        if (entry.rights < 0) {
            result = seam.runHandler(handler, arguments, self, caller);
        } else {
            const mvGameRightsScope rights(list.rights[size_t(entry.rights)]);
            result = seam.runHandler(handler, arguments, self, caller);
        }
    }
    self->release();
    if (counted)
        release();
    return result;
}

mvVariant* mvScriptObject::readName() {
    const bool outer = std::exchange(s_readingName, true);
    mvVariant* name = callMethod("name", nullptr, mvNoArgs);
    s_readingName = outer;
    return name;
}

mvScriptObject* mvScriptObject::addRef() {
    ++m_refCount;
    return this;
}

bool mvScriptObject::release() {
    assert(m_refCount > 0);
    if (--m_refCount > 0)
        return false;
    freeReleased();
    return true;
}

// Nothing reaches an object being torn down: it leaves the registry before its destructors run
// (values and weak references that name it read it as gone), and what they report waits until
// the object is freed.
__attribute__((noinline)) void mvScriptObject::freeReleased() {
    mvHandleRegistry::remove(this);
    mvMessageHold hold;
    delete this;
    hold.deliver();
}
