// Control flow and event registration.
#include "script/mvNodesStatements.h"

#include "script/mvHandleRegistry.h"
#include "script/mvLimits.h"
#include "script/mvRef.h"
#include "script/mvScript.h"

namespace {

// Runs the control statements and binds event handlers. Jumps work through the script's control
// state: break, continue, return and exit set it, and the enclosing loop reads it after each body
// pass to go on, to stop, or to leave it set for its own caller. A loop's value is that of its
// last body pass, or null when there was none. The foreach and with statements also share the
// script's with-stack, which borrows its entries, so a pushed value must be kept alive until its
// pop.
void releaseResult(mvVariant*& result) {
    if (result)
        result->release();
    result = nullptr;
}

// After a pass of a loop body: true when the loop goes on. CS_CONTINUE is consumed here;
// CS_BREAK and above end the loop.
bool passContinues(mvScript* script) {
    const int32_t state = script->getControlState();
    if (state == CS_CONTINUE)
        script->setControlState(CS_NORMAL);
    return state <= CS_CONTINUE;
}

// After a loop, however it ended: break stops here, return and exit travel on.
void endLoop(mvScript* script) {
    if (script->getControlState() <= CS_BREAK)
        script->setControlState(CS_NORMAL);
}

// False for a null value; a value's truth otherwise.
bool isTrue(const mvFastValue& value) { return value && value.toBool(); }

// An object value carries an int handle that is looked up at each use; any other kind of value
// gives null.
mvScriptObject* objectOf(const mvVariant& value) {
    return value.typeId() == VT_OBJECT ? mvHandleRegistry::findObject(value.toInt()) : nullptr;
}

// A fixed name wins over a name node. The object is evaluated before the name, and a null from
// either, or a value that leads to no object, registers nothing and adds no message here.
void registerHandler(mvBlock* node, mvBlock* objectNode, mvFunction* handler, mvBlock* nameNode,
                     const std::string* fixedName) {
    if (!objectNode || !handler || (!fixedName && !nameNode))
        return;
    mvRef object = evaluateRef(objectNode);
    if (!object)
        return;
    std::string name;
    if (fixedName) {
        name = *fixedName;
    } else {
        mvRef nameValue = evaluateRef(nameNode);
        if (!nameValue)
            return;
        name = nameValue->toText();
    }
    if (mvScriptObject* target = objectOf(*object.get()))
        node->getScript()->registerEvent(target, name, handler);
}

} // namespace

mvBIf::~mvBIf() {
    deleteNode(m_condition);
    deleteNode(m_else);
}

mvVariant* mvBIf::evaluate() { return evaluateFast().take(); }

mvFastValue mvBIf::evaluateFast() {
    if (m_condition) {
        mvFastValue condition = evaluateChildFast(m_condition);
        if (condition && !condition.toBool()) {
            // Dropped before the else branch runs, so a long else-if chain does not hold a
            // condition value per level. The then path drops it by leaving the scope.
            condition.reset();
            return m_else ? evaluateChildFast(m_else) : mvFastValue();
        }
    }
    return evaluateChildrenFast();
}

mvBWhile::~mvBWhile() { deleteNode(m_condition); }

mvVariant* mvBWhile::evaluate() { return evaluateFast().take(); }

mvFastValue mvBWhile::evaluateFast() {
    mvFastValue result;
    mvScript* script = getScript();
    if (m_condition) {
        // The step check comes first, so a refusal ends the loop without running the condition
        // again. Unlike in an if, a null condition counts as false.
        while (evaluationStep() && isTrue(evaluateChildFast(m_condition))) {
            // Lets go of the previous pass's value before the body runs instead of holding it
            // through the pass.
            result.reset();
            result = evaluateBodyFast();
            if (!passContinues(script))
                break;
        }
    }
    endLoop(script);
    return result;
}

mvBFor::~mvBFor() {
    deleteNode(m_init);
    deleteNode(m_condition);
    deleteNode(m_step);
}

void mvBFor::setParts(mvBlock* init, mvBlock* condition, mvBlock* step) {
    m_init = init;
    m_condition = condition;
    m_step = step;
}

mvVariant* mvBFor::evaluate() { return evaluateFast().take(); }

mvFastValue mvBFor::evaluateFast() {
    mvFastValue result;
    mvScript* script = getScript();
    if (m_init && m_condition && m_step) {
        evaluateChildFast(m_init);
        while (evaluationStep() && isTrue(evaluateChildFast(m_condition))) {
            result.reset();
            result = evaluateBodyFast();
            if (!passContinues(script))
                break;
            // Runs after a continue too, since passContinues has already put the state back to
            // normal: a continue at counter 1 still moves it to 2. Break, return and exit skip it.
            // Its value is dropped, so the result stays the body's.
            evaluateChildFast(m_step);
        }
    }
    endLoop(script);
    return result;
}

mvBForeach::~mvBForeach() { deleteNode(m_collection); }

mvVariant* mvBForeach::evaluate() {
    mvScript* script = getScript();
    // This reference keeps the collection alive even if the body reassigns the variable it came
    // from.
    mvRef collection = evaluateRef(m_collection);
    if (!collection)
        return nullptr;
    mvVariant* result = nullptr;
    // The cursor stands on the element after the one being visited, so the body may remove the
    // visited element or add new ones.
    iterCursor* cursor = collection->iterBegin();
    while (evaluationStep()) {
        mvVariant* element = collection->iterNext(cursor);
        if (!element)
            break;
        releaseResult(result);
        // The stack takes no reference of its own; the one from iterNext keeps the element alive,
        // so the pop has to come before the release.
        script->withStack().push_back(element);
        result = evaluateBodyFast().take();
        script->withStack().pop_back();
        element->release();
        if (!passContinues(script))
            break;
    }
    // The loop owns the cursor. Its exits are all breaks, never returns, so each of them reaches
    // this delete.
    delete cursor;
    endLoop(script);
    return result;
}

mvBWith::~mvBWith() { deleteNode(m_object); }

mvVariant* mvBWith::evaluate() { return evaluateFast().take(); }

mvFastValue mvBWith::evaluateFast() {
    mvRef object = evaluateRef(m_object);
    if (!object)
        return {};
    mvScript* script = getScript();
    // `object` keeps the value alive while the stack borrows it. The pop below must match this
    // push, or $_ would not fall back to the outer value.
    script->withStack().push_back(object.get());
    mvFastValue result = evaluateChildrenFast();
    script->withStack().pop_back();
    return result;
}

mvBReturn::~mvBReturn() { deleteNode(m_value); }

mvVariant* mvBReturn::evaluate() { return evaluateFast().take(); }

mvFastValue mvBReturn::evaluateFast() {
    // Computed before the state changes; otherwise the value's own code would run with a return
    // already pending.
    mvFastValue value = m_value ? evaluateChildFast(m_value) : mvFastValue();
    // An exit inside the value (a called function that exits) still ends the run.
    mvScript* script = getScript();
    if (script->getControlState() != CS_EXIT) script->setControlState(m_state);
    return value;
}

mvVariant* mvBContinue::evaluate() {
    // Sets the state and nothing more; the enclosing loop acts on it in passContinues once the
    // body has come back.
    getScript()->setControlState(CS_CONTINUE);
    return nullptr;
}

mvVariant* mvBBreak::evaluate() {
    getScript()->setControlState(CS_BREAK);
    return nullptr;
}

mvBEventInit::~mvBEventInit() { deleteNode(m_object); }

mvVariant* mvBEventInit::evaluate() {
    registerHandler(this, m_object, m_handler, nullptr, &m_name);
    return nullptr;
}

mvBDynEventInit::~mvBDynEventInit() {
    deleteNode(m_object);
    deleteNode(m_name);
}

mvVariant* mvBDynEventInit::evaluate() {
    registerHandler(this, m_object, m_handler, m_name, nullptr);
    return nullptr;
}
