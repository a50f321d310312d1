// One loaded script text and the root of its block tree: its global variables, the local frames
// of running calls, its functions, destructor block, event-handler bodies and registrations, the
// with-stack of $_ and the control state.
//
// Variables are reached by slot: every name a text uses gets a slot number in its script when
// the text is parsed, so variable nodes never look names up at run time. The name-based
// operations are for the engine and builtins.
//
// Values returned are new references (or null); values given to store are adopted.
#pragma once

#include "script/mvBlock.h"
#include "script/mvGameSpace.h"
#include "script/mvVariant.h"

#include <deque>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class mvFunction;
class mvScriptObject;
class mvScripting;

class mvScript : public mvMultiBlock {
public:
    // Every creator passes null: a script has no parent block.
    explicit mvScript(mvBlock* parent = nullptr);
    ~mvScript() override;

    // Runs the top-level statements once and deletes them; null when disabled.
    mvVariant* evaluate() override;

    // Deletes every function and top-level statement, then parses text (from line 0).
    bool loadText(const char* text);
    // Deletes the top-level statements, keeps the functions, parses text.
    bool appendText(const char* text);

    void setFileName(const std::string& name) { m_fileName = name; }
    const std::string& getFileName() const { return m_fileName; }
    void setOwner(mvScripting* owner) { m_owner = owner; }
    mvScripting* getOwner() const { return m_owner; }
    bool isEnabled() const { return m_enabled; }
    // True while its top level, one of its functions, handlers or its destructor block runs:
    // the script must not be deleted then.
    bool isRunning() const;
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // A game script from the network, of the game whose space it joins: its code, and whatever
    // that code runs, calls or loads, runs with a game script's rights (see mvNetworkGameScope).
    // A script made while such code runs is a script of that game from the start.
    void joinGame(std::shared_ptr<mvGameSpace> game) { m_game = std::move(game); }
    bool isNetworkGame() const { return m_game != nullptr; }
    // The game it belongs to; null for the player's scripts.
    mvGameSpace* gameSpace() const { return m_game.get(); }

    // The top frame when a call is running, then the globals.
    mvVariant* getVariable(const std::string& name);
    mvVariant* getGlobal(const std::string& name);
    // Null when no frame is open.
    mvVariant* getLocal(const std::string& name);
    // Replaces the variable in the top frame, else the global, else creates it in the top frame
    // (among the globals when no frame is open).
    void setVariable(const std::string& name, mvVariant* value);
    void setGlobal(const std::string& name, mvVariant* value);
    // With no frame open, stores nothing and releases the value.
    void setLocal(const std::string& name, mvVariant* value);

    // Slot-based forms of the same operations, used by the variable nodes. slotOf gives the
    // slot of a name, making one when the name is new.
    int32_t slotOf(const std::string& name);
    mvVariant* getVariable(int32_t slot);
    mvVariant* getGlobal(int32_t slot);
    mvVariant* getLocal(int32_t slot);
    void setVariable(int32_t slot, mvVariant* value);
    void setGlobal(int32_t slot, mvVariant* value);
    void setLocal(int32_t slot, mvVariant* value);
    // The same lookups without a reference (borrowed, null when absent), for nodes that read a
    // value in place. findVariable also gives the object setVariable(slot, ...) would replace.
    mvVariant* findVariable(int32_t slot) { return findVariable(slot, &m_globals[slot]); }
    // The same with the slot's global cell (globalCell) known.
    mvVariant* findVariable(int32_t slot, mvVariant* const* global) {
        if (m_topFrame)
            if (mvVariant** local = findInFrame(*m_topFrame, slot))
                return *local;
        return *global;
    }
    // Where the slot's global value is kept: the place stays valid while the script lives, so a
    // variable node can read its global without asking the script.
    mvVariant* const* globalCell(int32_t slot) const { return &m_globals[slot]; }
    mvVariant* findLocal(int32_t slot) {
        mvVariant** local = m_topFrame ? findInFrame(*m_topFrame, slot) : nullptr;
        return local ? *local : nullptr;
    }
    // Binds a parameter in the top frame: an earlier binding of the slot is released.
    void bindLocal(int32_t slot, mvVariant* value);
    // The same for a slot the top frame does not hold yet.
    void bindNewLocal(int32_t slot, mvVariant* value) { m_topFrame->emplace_back(slot, value); }

    // The function stays owned by the script.
    mvFunction* findFunction(const std::string& name) const;
    // Changes whenever a function is stored or deleted: a caller may keep what findFunction
    // gave while the version stays the same.
    uint64_t functionsVersion() const { return m_functionsVersion; }
    // A function stored earlier under the name is deleted, or kept until the script dies when
    // it is running.
    void setFunction(const std::string& name, mvFunction* function);
    void adoptHandler(mvFunction* handler);
    void setDestructor(mvFunction* block);

    // Records the registration and adds the handler to the object; a null object does nothing.
    void registerEvent(mvScriptObject* object, const std::string& name, mvFunction* handler);
    // Removes the first registration of (object, name) from the object and the record.
    void clearEvent(mvScriptObject* object, const std::string& name);
    // Erases the record only: the object is dying and has dropped the handler itself.
    void forgetEvent(mvScriptObject* object, const std::string& name, mvFunction* handler);
    // Whether handlers it registered are still on their objects.
    bool hasEventRegistrations() const { return !m_registrations.empty(); }

    // Rewrites the "$name = value;" lines of the given globals in the script's own file. A
    // failure the system gives a reason for (a full disk) leaves its text in reason.
    bool updateFileVars(const mvArgList& names, std::string* reason = nullptr);

    // Opens an empty local frame as the top one; popFrame releases its values.
    void pushFrame() {
        if (m_frameCount == m_frames.size())
            m_frames.emplace_back();
        m_topFrame = &m_frames[m_frameCount++];
    }
    void popFrame() {
        // Releasing may run nothing of ours (values hold no script code but macros, which only
        // read), yet take the frame out of the open ones first.
        Frame& frame = *m_topFrame;
        --m_frameCount;
        m_topFrame = m_frameCount ? &m_frames[m_frameCount - 1] : nullptr;
        for (auto& [slot, value] : frame)
            value->release();
        frame.clear();
    }
    std::vector<mvVariant*>& withStack() { return m_withStack; }
    void setControlState(int32_t state) { m_controlState = state; }
    int32_t getControlState() const { return m_controlState; }

private:
    using Frame = std::vector<std::pair<int32_t, mvVariant*>>;
    struct Registration {
        mvScriptObject* object;
        std::string name;
        mvFunction* handler;
    };
    using Registrations = std::list<Registration>;
    using RegistrationsOf =
        std::map<std::pair<const mvScriptObject*, std::string>, std::deque<Registrations::iterator>>;

    // Erases a registration from the record and from its event's list.
    void dropRegistration(RegistrationsOf::iterator event,
                          std::deque<Registrations::iterator>::iterator at);

    // The slot of a name, or -1 when no text of this script used it.
    int32_t findSlot(const std::string& name) const;
    Frame* topFrame() { return m_topFrame; }
    static mvVariant** findInFrame(Frame& frame, int32_t slot) {
        for (auto& [frameSlot, value] : frame)
            if (frameSlot == slot)
                return &value;
        return nullptr;
    }
    // Stores value (adopted) in place of *stored: same kind takes the content in place.
    static void replaceValue(mvVariant*& stored, mvVariant* value);
    void parseText(const char* text);
    // Deletes a block of this script, or keeps it until the script dies while it runs.
    void dispose(mvBlock* block, bool running);
    void deleteFunctions();

    bool m_enabled = true;
    std::shared_ptr<mvGameSpace> m_game;
    int32_t m_controlState = CS_NORMAL;
    int32_t m_runDepth = 0;
    std::string m_fileName;
    mvScripting* m_owner = nullptr;
    std::unordered_map<std::string, int32_t> m_slots;
    std::vector<std::string> m_slotNames;
    // Global value by slot; null where the global does not exist. A deque: adding slots moves
    // no existing cell.
    std::deque<mvVariant*> m_globals;
    // Frames are kept for reuse: the first m_frameCount are open.
    std::vector<Frame> m_frames;
    size_t m_frameCount = 0;
    // The top open frame; null when none is open.
    Frame* m_topFrame = nullptr;
    std::unordered_map<std::string, mvFunction*> m_functions;
    uint64_t m_functionsVersion = 1;
    std::vector<mvVariant*> m_withStack;
    mvFunction* m_destructor = nullptr;
    // Every registration in the order made, and each event's (object and name) in that order:
    // an object or a script that dies drops thousands without walking the others.
    Registrations m_registrations;
    RegistrationsOf m_registrationsOf;
    std::vector<mvFunction*> m_handlers;
    // Blocks replaced while they ran; deleted with the script.
    std::vector<mvBlock*> m_retired;
};

// The one gate of every call that creates, changes, deletes or reads back a file of the player's:
// true (after a report "<name> is not allowed in a network game script" at the caller) while
// code runs with a game script's rights, or when the caller belongs to a game script.
bool refusedInNetworkGame(const mvBlock* caller, const std::string& name);
// The gate of every change of a script itself (setting its variable, clearing its handler,
// unloading it): true (after a report "<what> of script "<file>" is not allowed in a network game
// script") while code runs with a game script's rights, the script is not a game script and the
// caller's code is not its own.
bool refusedOnPlayerScript(const mvBlock* caller, const mvScript& script, const std::string& what);
