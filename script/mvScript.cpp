// Script files: variables, frames, functions, event registrations and the file rewrite.
#include "script/mvScript.h"

#include "script/mvFileVars.h"
#include "script/mvFunction.h"
#include "script/mvHandleRegistry.h"
#include "script/mvParser.h"
#include "script/mvScriptObject.h"

#include <algorithm>
#include <iterator>
#include <utility>

mvScript::mvScript(mvBlock* parent)
    : mvMultiBlock(parent), m_game(mvNetworkGameScope::spaceForNewScript()) {
    // The script counts as its own script, so passing it as the caller to the gates at the end
    // resolves to itself.
    setScript(this);
    mvHandleRegistry::addScript(this);
}

// The order matters: the destructor block runs while globals, functions and registrations still
// exist, then the script leaves the registry, and after that its contents are freed.
mvScript::~mvScript() {
    if (mvFunction* block = m_destructor) {
        // A script may die while disabled or with a control state left over from earlier code;
        // both are reset before its last block runs.
        m_enabled = true;
        m_controlState = CS_NORMAL;
        block->setArgValues(nullptr);
        if (mvVariant* result = block->evaluate())
            result->release();
        // A block that replaced itself meanwhile is retired; its replacement goes here.
        delete std::exchange(m_destructor, nullptr);
    }
    // No code of this script runs from here on: values that name it (macros, script values)
    // already read it as gone while its globals and functions are freed.
    mvHandleRegistry::remove(this);
    // Cells are set to null but not removed, so a place handed out by globalCell can still be read
    // while the functions are deleted below.
    for (mvVariant*& value : m_globals) {
        if (value)
            value->release();
        value = nullptr;
    }
    // A function still in use moves to m_retired here, which is why that list is freed last.
    deleteFunctions();
    // Objects outlive the script, so each must drop its handler before the handlers are deleted
    // below; otherwise it would keep a pointer to a freed function.
    for (const Registration& registration : m_registrations)
        registration.object->removeEventHandler(registration.name, registration.handler);
    m_registrations.clear();
    m_registrationsOf.clear();
    for (mvFunction* handler : m_handlers)
        delete handler;
    m_handlers.clear();
    deleteChildren();
    for (mvBlock* block : m_retired)
        delete block;
}

// A caller gets null both when the script is disabled and when its top level is already running;
// otherwise it owns the returned reference.
mvVariant* mvScript::evaluate() {
    // Only the outermost run owns the top level: a nested one has nothing left to run.
    if (!m_enabled || m_runDepth > 0)
        return nullptr;
    // Left also when an exception (out of memory) passes, so the script can still be deleted.
    struct RunDepth {
        int32_t& depth;
        explicit RunDepth(int32_t& d) : depth(d) { ++depth; }
        ~RunDepth() { --depth; }
        RunDepth(const RunDepth&) = delete;
        RunDepth& operator=(const RunDepth&) = delete;
    };
    mvVariant* result = nullptr;
    {
        RunDepth run(m_runDepth);
        const mvNetworkGameScope rights(gameSpace());
        // Reset before the run so that an old state can't cut it short, and again after it so that
        // a top-level return or exit doesn't carry over into functions called later.
        m_controlState = CS_NORMAL;
        result = evaluateChildren();
        m_controlState = CS_NORMAL;
    }
    // The statements go once they have run, so a second call finds none unless appendText or
    // loadText has parsed more.
    deleteChildren();
    return result;
}

bool mvScript::isRunning() const {
    if (m_runDepth > 0 || (m_destructor && m_destructor->isInUse()))
        return true;
    for (const auto& [name, function] : m_functions)
        if (function->isInUse())
            return true;
    for (const mvFunction* handler : m_handlers)
        if (handler->isInUse())
            return true;
    // A function replaced during its own run is no longer in m_functions but still counts. The
    // list also holds plain statements, which the cast skips; m_runDepth covers those.
    for (const mvBlock* block : m_retired)
        if (auto* function = dynamic_cast<const mvFunction*>(block); function && function->isInUse())
            return true;
    return false;
}

// The caller supplies running because the test differs: a function knows whether it is in use,
// while a top-level statement depends on m_runDepth.
void mvScript::dispose(mvBlock* block, bool running) {
    if (running)
        m_retired.push_back(block);
    else
        delete block;
}

void mvScript::deleteFunctions() {
    for (auto& [name, function] : m_functions)
        dispose(function, function->isInUse());
    m_functions.clear();
    // Callers that cached a findFunction result compare this number, so it must change even when
    // no new function follows. From 1, a reload gives 2, and two setFunction calls then give 4.
    ++m_functionsVersion;
}

// Globals, slots, event handlers and the destructor block survive a reload.
bool mvScript::loadText(const char* text) {
    deleteFunctions();
    return appendText(text);
}

bool mvScript::appendText(const char* text) {
    // Statements that have not run yet are dropped too. During a run they are kept in m_retired,
    // since one of them may be the statement that called this.
    for (mvBlock* statement : takeChildren())
        dispose(statement, m_runDepth > 0);
    parseStatements(this, text, 0);
    return true;
}

// --- variables ---------------------------------------------------------------------------

int32_t mvScript::slotOf(const std::string& name) {
    // The next slot is the current count of names: with three names known, a new one gets slot 3.
    // m_slotNames and m_globals grow together, so the number indexes both.
    auto [it, added] = m_slots.try_emplace(name, static_cast<int32_t>(m_slotNames.size()));
    if (added) {
        m_slotNames.push_back(name);
        m_globals.push_back(nullptr);
    }
    return it->second;
}

// Unlike slotOf this adds nothing, so reading an unknown name leaves the tables unchanged.
int32_t mvScript::findSlot(const std::string& name) const {
    auto it = m_slots.find(name);
    return it == m_slots.end() ? -1 : it->second;
}

// The stored pointer must not be null, and value's reference is used up on both paths.
void mvScript::replaceValue(mvVariant*& stored, mvVariant* value) {
    // Same kind: the stored object stays and takes the content, so a write-through value
    // writes its field and every sharer (a by-reference parameter) sees the change.
    if (stored->typeId() == value->typeId() && !stored->isReadOnly()) {
        stored->assignFrom(value);
        value->release();
    } else {
        // Another kind, or a read-only value, swaps the object in this cell alone; other holders
        // keep the old one.
        stored->release();
        stored = value;
    }
}

mvVariant* mvScript::getVariable(int32_t slot) {
    mvVariant* value = findVariable(slot);
    return value ? value->addRef() : nullptr;
}

// The slot is not range-checked, so it must come from slotOf or a findSlot result that isn't -1.
mvVariant* mvScript::getGlobal(int32_t slot) {
    mvVariant* value = m_globals[slot];
    return value ? value->addRef() : nullptr;
}

mvVariant* mvScript::getLocal(int32_t slot) {
    mvVariant* value = findLocal(slot);
    return value ? value->addRef() : nullptr;
}

void mvScript::setVariable(int32_t slot, mvVariant* value) {
    Frame* frame = topFrame();
    if (frame) {
        if (mvVariant** local = findInFrame(*frame, slot))
            return replaceValue(*local, value);
    }
    if (m_globals[slot] || !frame)
        return setGlobal(slot, value);
    // With a frame open and neither a local nor a global present, the variable becomes local and
    // goes away at popFrame.
    frame->emplace_back(slot, value);
}

void mvScript::setGlobal(int32_t slot, mvVariant* value) {
    if (m_globals[slot])
        replaceValue(m_globals[slot], value);
    else
        m_globals[slot] = value;
}

void mvScript::setLocal(int32_t slot, mvVariant* value) {
    Frame* frame = topFrame();
    if (!frame) {
        // The value was adopted, so dropping it means releasing it; returning alone would leak it.
        value->release();
        return;
    }
    if (mvVariant** local = findInFrame(*frame, slot))
        replaceValue(*local, value);
    else
        frame->emplace_back(slot, value);
}

// A frame must be open. The cell takes the argument object itself instead of going through
// replaceValue, which could copy the content into the earlier object and lose the sharing a
// by-reference parameter needs.
void mvScript::bindLocal(int32_t slot, mvVariant* value) {
    Frame& frame = *topFrame();
    if (mvVariant** local = findInFrame(frame, slot)) {
        (*local)->release();
        *local = value;
    } else {
        frame.emplace_back(slot, value);
    }
}

mvVariant* mvScript::getVariable(const std::string& name) {
    const int32_t slot = findSlot(name);
    return slot < 0 ? nullptr : getVariable(slot);
}

mvVariant* mvScript::getGlobal(const std::string& name) {
    const int32_t slot = findSlot(name);
    return slot < 0 ? nullptr : getGlobal(slot);
}

mvVariant* mvScript::getLocal(const std::string& name) {
    const int32_t slot = findSlot(name);
    return slot < 0 ? nullptr : getLocal(slot);
}

void mvScript::setVariable(const std::string& name, mvVariant* value) {
    setVariable(slotOf(name), value);
}

void mvScript::setGlobal(const std::string& name, mvVariant* value) {
    setGlobal(slotOf(name), value);
}

void mvScript::setLocal(const std::string& name, mvVariant* value) {
    // Tested before slotOf so that a name that can't be stored doesn't gain a slot.
    if (!topFrame()) {
        value->release();
        return;
    }
    setLocal(slotOf(name), value);
}

// --- functions and events ------------------------------------------------------------------

mvFunction* mvScript::findFunction(const std::string& name) const {
    auto it = m_functions.find(name);
    return it == m_functions.end() ? nullptr : it->second;
}

void mvScript::setFunction(const std::string& name, mvFunction* function) {
    ++m_functionsVersion;
    auto [it, added] = m_functions.try_emplace(name, function);
    if (!added) {
        // try_emplace leaves an existing entry alone, so the old function is disposed of first and
        // its place then overwritten.
        dispose(it->second, it->second->isInUse());
        it->second = function;
    }
}

// Clearing or forgetting an event leaves the handler in this list; it is freed with the script.
void mvScript::adoptHandler(mvFunction* handler) { m_handlers.push_back(handler); }

void mvScript::setDestructor(mvFunction* block) {
    if (m_destructor)
        dispose(m_destructor, m_destructor->isInUse());
    m_destructor = block;
}

void mvScript::registerEvent(mvScriptObject* object, const std::string& name,
                             mvFunction* handler) {
    if (!object)
        return;
    m_registrations.push_back({object, name, handler});
    // The index stores list iterators, which stay valid while other registrations come and go.
    m_registrationsOf[{object, name}].push_back(std::prev(m_registrations.end()));
    object->addEventHandler(name, handler);
}

void mvScript::clearEvent(mvScriptObject* object, const std::string& name) {
    const auto event = m_registrationsOf.find({object, name});
    if (event == m_registrationsOf.end()) return;
    // Copied out first, because dropRegistration destroys the record and may erase the event entry
    // as well.
    mvFunction* handler = event->second.front()->handler;
    dropRegistration(event, event->second.begin());
    object->removeEventHandler(name, handler);
}

void mvScript::forgetEvent(mvScriptObject* object, const std::string& name,
                           mvFunction* handler) {
    const auto event = m_registrationsOf.find({object, name});
    if (event == m_registrationsOf.end()) return;
    // A dying object forgets its handlers in the order they were registered: the first matches.
    std::deque<Registrations::iterator>& made = event->second;
    // With A, B, A registered, forgetting A drops the first and leaves B, A.
    const auto at = std::find_if(made.begin(), made.end(), [handler](Registrations::iterator it) {
        return it->handler == handler;
    });
    if (at != made.end()) dropRegistration(event, at);
}

void mvScript::dropRegistration(RegistrationsOf::iterator event,
                                std::deque<Registrations::iterator>::iterator at) {
    // The record is erased while the iterator to it can still be read from at. Removing an emptied
    // event keeps the rule clearEvent relies on: an entry that is found has a front.
    m_registrations.erase(*at);
    event->second.erase(at);
    if (event->second.empty()) m_registrationsOf.erase(event);
}

// --- file rewrite --------------------------------------------------------------------------

bool mvScript::updateFileVars(const mvArgList& names, std::string* reason) {
    return updateScriptFileVars(*this, names, reason);
}

bool refusedInNetworkGame(const mvBlock* caller, const std::string& name) {
    const mvScript* script = caller ? caller->getScript() : nullptr;
    // Either condition is enough: the rights in force now, or the script the caller belongs to. A
    // null caller leaves just the first.
    if (!mvNetworkGameScope::active() && !(script && script->isNetworkGame())) return false;
    reportScriptError(caller, name + " is not allowed in a network game script");
    return true;
}

bool refusedOnPlayerScript(const mvBlock* caller, const mvScript& script, const std::string& what) {
    // A script's own code may change it: the player's function a game script called included.
    // A game's scripts may change each other, not those of another game.
    if (!mvNetworkGameScope::active() || (caller && caller->getScript() == &script)) return false;
    // The null test keeps a player's script, which has no game, from matching an equally null
    // current space.
    if (const mvGameSpace* game = script.gameSpace(); game && game == mvNetworkGameScope::currentSpace())
        return false;
    reportScriptError(caller, what + " of script \"" + script.getFileName() +
                                  "\" is not allowed in a network game script");
    return true;
}
