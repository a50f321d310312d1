// Constant, variable, member and index nodes.
#include "script/mvNodesValues.h"

#include "script/mvFastValue.h"
#include "script/mvLimits.h"
#include "script/mvRef.h"
#include "script/mvScript.h"
#include "script/mvValueFactory.h"
#include "script/mvVArray.h"
#include "script/mvVScalar.h"

namespace {

// Evaluates and assigns the nodes that stand for a value: constants, array literals, $_,
// variables, members and elements. evaluate() hands its caller a reference to release, or null;
// containers are held in an mvRef while arguments or keys run script code. assign() stores nothing
// for a null value. Array literals, members and elements answer isConstant() from flags gathered
// as children are attached, so a child has to be complete before it is attached.
void deleteAll(std::vector<mvBlock*>& nodes) {
    for (mvBlock* node : nodes)
        deleteNode(node);
    nodes.clear();
}

const char* const noCurrentValue = "Current variable ($_) undefined";

// The top of the with-stack, borrowed, or null.
mvVariant* currentValue(mvScript* script) {
    std::vector<mvVariant*>& stack = script->withStack();
    return stack.empty() ? nullptr : stack.back();
}

} // namespace

// Nulls are dropped, so later arguments move left: (1, null, 3) becomes the list 1, 3. The list
// owns a reference to each value, and the caller passes it to releaseArgs once the call is over.
mvArgList evaluateArgs(const std::vector<mvBlock*>& args) {
    mvArgList values;
    values.reserve(args.size());
    for (mvBlock* arg : args)
        if (mvVariant* value = evaluateChild(arg))
            values.push_back(value);
    return values;
}

void releaseArgs(mvArgList& args) {
    for (mvVariant* value : args)
        value->release();
    args.clear();
}

mvLeafKind leafKindOf(const mvBlock* node) {
    if (dynamic_cast<const mvBConst*>(node))
        return mvLeafKind::CONSTANT;
    if (dynamic_cast<const mvBVar*>(node))
        return mvLeafKind::VARIABLE;
    return mvLeafKind::NONE;
}

// --- constants -----------------------------------------------------------------------------

mvBConst::mvBConst(mvBlock* parent, mvVariant* value) : mvBlock(parent), m_value(value) {}

// The constructor took over the caller's reference without adding one; it is given back here.
mvBConst::~mvBConst() {
    if (m_value)
        m_value->release();
}

// Each evaluation returns the same stored object with one more reference, not a copy, so a
// consumer that changed it in place would change the constant.
mvVariant* mvBConst::evaluate() { return m_value ? m_value->addRef() : nullptr; }

mvFastValue mvBConst::evaluateFast() { return mvFastValue(m_value ? m_value->addRef() : nullptr); }

void mvBConst::assign(mvVariant* value) {
    if (value)
        reportScriptError(this, "Target not assignable");
}

bool mvBConst::isConstant() const { return !m_value || m_value->isConstant(); }

mvBConstArray::~mvBConstArray() { deleteAll(m_elements); }

void mvBConstArray::addElement(mvBlock* element) {
    element->setParent(this);
    m_elements.push_back(element);
    // The flag can only go from true to false: one element that is not constant settles it.
    m_constant = m_constant && element->isConstant();
}

mvVariant* mvBConstArray::evaluate() {
    mvVArray* array = asArray(makeVArray());
    for (size_t i = 0; i < m_elements.size(); ++i) {
        // A null element stores nothing but uses up its index: [5, null, 7] stores at 0 and 2.
        mvRef element = evaluateRef(m_elements[i]);
        // Made after the element has been evaluated, because that may run a nested literal or
        // other code with array stores of its own.
        const mvArrayStorePlace place(this);
        if (element)
            array->setItemAt(static_cast<int32_t>(i), element.get());
    }
    return array;
}

bool mvBConstArray::isConstant() const { return m_constant; }

// --- $_ --------------------------------------------------------------------------------------

mvVariant* mvBCurrent::evaluate() {
    mvVariant* current = currentValue(getScript());
    if (!current) {
        reportScriptError(this, noCurrentValue);
        return nullptr;
    }
    return current->addRef();
}

// Changes the current value in place through assignFrom and does not rebind $_, so inside a
// foreach the collection's own element changes.
void mvBCurrent::assign(mvVariant* value) {
    if (!value)
        return;
    mvVariant* current = currentValue(getScript());
    if (!current)
        reportScriptError(this, noCurrentValue);
    else if (current->isReadOnly())
        reportScriptError(this, "Target not assignable");
    else
        current->assignFrom(value);
}

// --- variables -------------------------------------------------------------------------------

mvBVar::mvBVar(mvBlock* parent, const std::string& name, Scope scope)
    : mvBlock(parent), m_name(name), m_slot(getScript()->slotOf(name)), m_scope(scope),
      m_global(getScript()->globalCell(m_slot)) {}

mvVariant* mvBVar::checkDefined(mvVariant* value) const {
    if (!value)
        reportScriptError(this, "Undefined variable: " + m_name);
    return value;
}

mvVariant* mvBVar::evaluate() {
    // peek() lends its pointer, so the caller's reference is added here; a null goes on to
    // checkDefined, which reports it and passes it through.
    mvVariant* value = peek();
    return checkDefined(value ? value->addRef() : nullptr);
}

mvFastValue mvBVar::evaluateFast() { return mvFastValue(mvBVar::evaluate()); }

void mvBVar::assign(mvVariant* value) {
    // One store below receives `held`, chosen by the scope. Nothing here releases it: the
    // reference goes along with it.
    mvVariant* held = value ? value->adoptOrClone() : nullptr;
    if (!held)
        return;
    mvScript* script = getScript();
    switch (m_scope) {
    case Scope::ANY:
        script->setVariable(m_slot, held);
        break;
    case Scope::GLOBAL:
        script->setGlobal(m_slot, held);
        break;
    case Scope::LOCAL:
        script->setLocal(m_slot, held);
        break;
    }
}

mvFastValue mvBVar::assignFast(mvFastValue value) {
    // assign() would box the scalar, and the store would copy its content into the stored
    // object of the same kind and drop the box; the result stays the fresh scalar.
    if (mvVariant* stored = peek(); stored && value.storeInto(*stored))
        return value;
    // Taken when the variable has no value yet or storeInto refuses the stored one.
    return mvBlock::assignFast(std::move(value));
}

// --- members ---------------------------------------------------------------------------------

mvBKey::mvBKey(mvBlock* parent, const std::string& name) : mvBlock(parent), m_name(name) {}

mvBKey::~mvBKey() {
    deleteNode(m_object);
    deleteAll(m_args);
}

void mvBKey::setObject(mvBlock* object) {
    m_object = object;
    if (object) {
        object->setParent(this);
        // The object counts into the same flag as the arguments. isConstant() still tests
        // m_object, because a member without an object leaves the flag untouched.
        m_constantArgs = m_constantArgs && object->isConstant();
    }
}

void mvBKey::addArg(mvBlock* arg) {
    arg->setParent(this);
    m_args.push_back(arg);
    m_constantArgs = m_constantArgs && arg->isConstant();
}

mvVariant* mvBKey::evaluate() {
    // The object comes before the arguments, and a null object ends the call with the arguments
    // unevaluated. The reference keeps it alive even if an argument reassigns the variable it came
    // from.
    mvRef object = evaluateRef(m_object);
    if (!object)
        return nullptr;
    mvArgList args = evaluateArgs(m_args);
    mvVariant* result = object->callMethod(m_name, this, args);
    releaseArgs(args);
    return result;
}

void mvBKey::assign(mvVariant* value) {
    if (!value)
        return;
    mvRef object = evaluateRef(m_object);
    if (object)
        object->setProperty(m_name, value, this);
}

bool mvBKey::isConstant() const { return m_object && m_constantArgs; }

mvBCurrentKey::mvBCurrentKey(mvBlock* parent, const std::string& name)
    : mvBlock(parent), m_name(name) {}

mvBCurrentKey::~mvBCurrentKey() { deleteAll(m_args); }

void mvBCurrentKey::addArg(mvBlock* arg) {
    arg->setParent(this);
    m_args.push_back(arg);
}

mvVariant* mvBCurrentKey::evaluate() {
    mvVariant* current = currentValue(getScript());
    if (!current) {
        reportScriptError(this, noCurrentValue);
        return nullptr;
    }
    // The with-stack entry stays for the whole call; hold it in case the call pops it.
    mvRef held(current->addRef());
    mvArgList args = evaluateArgs(m_args);
    mvVariant* result = held->callMethod(m_name, this, args);
    releaseArgs(args);
    return result;
}

void mvBCurrentKey::assign(mvVariant* value) {
    mvVariant* current = currentValue(getScript());
    if (value && current)
        current->setProperty(m_name, value, this);
}

// --- elements --------------------------------------------------------------------------------

mvBIndex::~mvBIndex() {
    deleteNode(m_key);
    deleteNode(m_array);
}

void mvBIndex::setKey(mvBlock* key) {
    m_key = key;
    if (key)
        key->setParent(this);
    // A missing key gives false, so an index without a key is never constant.
    m_constantKey = key && key->isConstant();
}

void mvBIndex::setArray(mvBlock* array) {
    m_array = array;
    if (array)
        array->setParent(this);
    m_constantArray = array && array->isConstant();
}

mvVariant* mvBIndex::evaluate() {
    if (!m_key || !m_array)
        return nullptr;
    mvRef array = evaluateRef(m_array);
    if (!array)
        return nullptr;
    mvRef key = evaluateRef(m_key);
    if (!key)
        return nullptr;
    // An int key on an array goes straight to getItemAt, with no text made: key 3 reads item 3.
    // Other containers and other kinds of key are addressed by the key's text.
    mvVArray* list = asArray(array.get());
    // A plain int's key text is intToText of its content (a write-through int's is not: it
    // reads as the empty text when unbound).
    if (list && key->plainKind() == VT_INT)
        return list->getItemAt(static_cast<mvVInt*>(key.get())->value());
    return array->getItem(key->toText());
}

void mvBIndex::assign(mvVariant* value) {
    if (!value || !m_array)
        return;
    mvRef array = evaluateRef(m_array);
    mvRef key = evaluateRef(m_key);
    if (!array)
        return;
    if (array->isReadOnly() && array->typeId() == VT_ARRAY) {
        reportScriptError(this, "Target not assignable");
        return;
    }
    mvVArray* list = asArray(array.get());
    // The lookup is made only once the array is full. Overwriting an existing key leaves the count
    // alone and goes ahead; a new key or an append needs one more element and is put to
    // checkArrayCount. The temporary mvRef releases what getItem returned, and the int64_t keeps
    // the + 1 from overflowing.
    if (list && list->count() >= MAX_ARRAY_COUNT &&
        !mvRef(key ? list->getItem(key->toText()) : nullptr) &&
        !checkArrayCount(this, int64_t(list->count()) + 1))
        return;
    const mvArrayStorePlace place(this);
    // A key that is missing or evaluates to null appends to an array; for any other container
    // nothing is stored.
    if (!key) {
        if (list)
            list->append(value);
    } else if (list && key->plainKind() == VT_INT) {
        list->setItemAt(static_cast<mvVInt*>(key.get())->value(), value);
    } else {
        array->setItem(key->toText(), value);
    }
}

bool mvBIndex::isConstant() const { return m_constantKey && m_constantArray; }
