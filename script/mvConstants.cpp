// Constant table, shared literal values and macro arguments.
#include "script/mvConstants.h"

#include "script/mvGameSpace.h"
#include "script/mvValueFactory.h"

#include <array>

namespace {

// Owns one reference to each value; lookups lend it without adding one.
std::map<std::string, mvVariant*> table;
std::array<mvVariant*, 5> shared{};
// Borrowed: the list must outlive its use here, until another list or null is set.
const mvArgList* currentMacroArgs = nullptr;

} // namespace

void makeReadOnly(mvVariant* value) {
    // A constant array is marked like any other value; only a non-constant one stays writable.
    if (value && (value->typeId() != VT_ARRAY || value->isConstant()))
        value->setReadOnly();
}

void initConstants() {
    // The order must match mvSharedValue, whose values index this array: FloatOne is 3, the slot
    // of 1.0f.
    shared = {makeVInt(0), makeVInt(1), makeVFloat(0.0f), makeVFloat(1.0f), makeVString("")};
    for (mvVariant* value : shared)
        makeReadOnly(value);
    mvVariant* zero = sharedValue(mvSharedValue::IntZero);
    defineConstant("false", makeVBool(false));
    defineConstant("true", makeVBool(true));
    // The three null names share the int 0 object, each with its own reference, because
    // releaseConstants releases once for each entry.
    defineConstant("NULL", zero->addRef());
    defineConstant("null", zero->addRef());
    defineConstant("nil", zero->addRef());
    defineConstant("endl", makeVString("\n"));
    defineConstant("tab", makeVString("\t"));
}

void releaseConstants() {
    // A shared array's elements may hold it in turn (a macro kept in GLOBALS that reads
    // GLOBALS, or two that read each other): emptied first, such cycles go with it.
    for (auto& [name, value] : table)
        if (value && value->typeId() == VT_ARRAY)
            value->clear();
    for (auto& [name, value] : table)
        if (value)
            value->release();
    table.clear();
    for (mvVariant*& value : shared) {
        if (value)
            value->release();
        // Cleared so that sharedValue gives null from here on and a repeated call releases nothing
        // twice.
        value = nullptr;
    }
}

void defineConstant(const std::string& name, mvVariant* value) {
    makeReadOnly(value);
    // A new name gets a null entry here, which the test below skips.
    mvVariant*& entry = table[name];
    if (entry)
        entry->release();
    entry = value;
}

mvVariant* findConstant(const std::string& name) {
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

mvVariant* findConstant(const std::string& name, const mvGameSpace* game) {
    // The game's own constant hides one of the same name in the common table.
    if (game)
        if (mvVariant* value = game->findConstant(name))
            return value;
    return findConstant(name);
}

const std::map<std::string, mvVariant*>& constantTable() { return table; }

mvVariant* sharedValue(mvSharedValue which) { return shared[static_cast<size_t>(which)]; }

void setMacroArgs(const mvArgList* args) { currentMacroArgs = args; }

// With no list set, the empty one makes the parser report any $0 to $9 as undefined.
const mvArgList& macroArgs() { return currentMacroArgs ? *currentMacroArgs : mvNoArgs; }
