// Base of every engine object scripts can see: a reference count, the table of script event
// handlers, and the member dispatch (callMethod for calls and reads, setProperty for writes).
//
// Dispatch: a class declares its members once in an mvMembers table (script/mvMemberTable.h)
// whose base is its base class's table, and answers memberTable() with it. callMethod searches
// the object's table and then the base tables; a call no table claims fires the event of that
// name. setProperty likewise; unclaimed names are ignored. A class whose members are not known
// in advance overrides callMethod/setProperty, handles its own names, and passes the rest on.
//
// Events: a class declares the events it fires in an mvEventTable (script/mvEventTable.h) whose
// base is its base class's table, and answers eventTable() with it. fireEvent is the engine's
// way to raise one; in debug builds it stops the program when the object's tables do not declare
// the name. An event a script raises by calling an unclaimed member is not checked.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/mvEventTable.h"
#include "script/mvGameSpace.h"
#include "script/mvMemberTable.h"
#include "script/mvVariant.h"

class mvScriptObject {
public:
    mvScriptObject();
    virtual ~mvScriptObject();
    mvScriptObject(const mvScriptObject&) = delete;
    mvScriptObject& operator=(const mvScriptObject&) = delete;

    // The declared class name ("mvModule", "mvTimer", ...); every engine class overrides it.
    virtual const char* className() const;

    // The class's member table; null for a class without members.
    virtual const mvMemberTable* memberTable() const { return nullptr; }
    // The events the class fires; null for a class that declares none (its events are not
    // checked).
    virtual const mvEventTable* eventTable() const { return nullptr; }

    // A new reference or null: the member of the tables that claims the call, or else the
    // event `name` fired with args.
    //
    // Holding rule of member calls and property writes: the object is held until the member
    // returns, and the member sees no macro. Each macro argument (also one inside an array) is
    // read once before the member runs and the member gets its value; when that script code
    // destroyed the object, the member does not run (null). Members declared `keeping` get their
    // values as given, since they keep them to read later. A member that runs script code itself
    // (fires an event, runs a script) checks isDestroyed() before it goes on. A member marked
    // playerOnly is refused to code with a game script's rights (refusedInNetworkGame), and one
    // marked as naming a file refuses a value whose text is not fixed there (mvMember::fileName).
    virtual mvVariant* callMethod(const std::string& name, mvBlock* caller, const mvArgList& args);
    // value is borrowed: the first setter of the tables for name; unclaimed names do nothing.
    // Held and settled as callMethod.
    virtual void setProperty(const std::string& name, mvVariant* value);
    // Whether a script's write of value to name is refused before setProperty: a setter marked
    // as naming a file takes only fixed text (mvMember::fileName); the refusal is reported at
    // caller, the node that writes.
    bool refusedWrite(const std::string& name, const mvVariant& value, const mvBlock* caller) const;
    // Appends after the handlers already registered under name; duplicates run twice. A
    // registration made while code runs with a game script's rights runs its handler with them.
    // So does every handler of an object that such code made or changed (wrote a property of,
    // called a member of other than a read): whatever the object runs later, a timer's
    // "timeout" after a game script restarted it or a body's contact after it moved it, was
    // arranged by the game, whoever registered the handler.
    virtual void addEventHandler(const std::string& name, mvFunction* handler);
    // Removes the first registration of handler under name.
    virtual void removeEventHandler(const std::string& name, mvFunction* handler);
    // Runs the handlers of name in registration order with this object as $_; the last result
    // (a new reference) or null. args may be null. The dispatch list is fixed when it starts,
    // and the object and every listed handler are kept safe for the whole dispatch: a handler
    // that deletes the object, adds or removes handlers, or destroys another handler's script
    // does not break it (a handler that died meanwhile is skipped). name must be declared by
    // the object's event tables, when it has any.
    virtual mvVariant* fireEvent(const std::string& name, const mvArgList* args);
    // The object's text as a value naming it reads it (mvVObject): callMethod of "name" with no
    // caller, save that a "name" handler of a network game's script does not answer. Reading a
    // value's text so never runs a game's code, and between two readings nothing but code that
    // the reader runs can change it: a check that reads the text and a keep that reads it again
    // (`'slot2.txt' == $n`, then `'' + $n`) see the same text.
    mvVariant* readName();

    // Whether the object has left the engine for good (a destroyed module): it lives on only
    // while something holds it.
    bool isDestroyed() const { return m_destroyed; }

    mvScriptObject* addRef();
    // True when this call deleted the object.
    bool release();
    int32_t refCount() const { return m_refCount; }

    // Records that code with a game script's rights changes the object now (see
    // addEventHandler); nothing while the player's code runs. For changes that pass by the
    // member dispatch (a write through a field value bound to the object).
    void noteChange() {
        if (mvNetworkGameScope::active() && !m_arrangedBy) m_arrangedBy = mvNetworkGameScope::current();
    }

    // The object's identity for scripts; 0 only when the handle range is spent.
    int32_t handle() const { return m_handle; }
    bool hasEventHandler(const std::string& name) const { return m_handlers.count(name) != 0; }

protected:
    // Marks the object destroyed, for good.
    void markDestroyed() { m_destroyed = true; }

private:
    // The last release: takes the object out of the registry, deletes it and then delivers
    // what its destructors reported. Out of line so that release's common path stays short.
    void freeReleased();
    struct Handler {
        mvFunction* function;
        mvGameRights rights; // the rights the registration was made with
    };
    // A handler of the dispatch list, by handle, and the place of its rights in the list's
    // rights (-1: the player's).
    struct Dispatch {
        int32_t handle;
        int32_t rights;
    };
    // The rights are kept apart: the usual list, of the player's handlers, holds none.
    struct DispatchList {
        std::vector<Dispatch> handlers;
        std::vector<mvGameRights> rights;
    };

    // callMethod of an object with a member table.
    mvVariant* callMember(const std::string& name, mvBlock* caller, const mvArgList& args);
    // The dispatch of fireEvent, for any name: also the event of a call no member claims, whose
    // node is caller (null when the engine fires).
    mvVariant* runHandlers(const std::string& name, const mvArgList* args, const mvBlock* caller);
    // The handlers of name, in registration order.
    DispatchList dispatchList(const std::string& name) const;

    // Set while readName asks for the object's "name"; the next dispatch takes it (see
    // runHandlers), so the handlers it runs dispatch their own events as usual.
    static inline bool s_readingName = false;
    std::multimap<std::string, Handler> m_handlers;
    // The rights of the first game whose code made or changed the object; none while only the
    // player's code has.
    mvGameRights m_arrangedBy;
    int32_t m_refCount = 1;
    int32_t m_handle;
    bool m_destroyed = false;
};
