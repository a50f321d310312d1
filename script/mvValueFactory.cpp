// Value factories.
#include "script/mvValueFactory.h"

#include "script/mvHandleRegistry.h"
#include "script/mvVArray.h"
#include "script/mvVObject.h"
#include "script/mvVPointer.h"
#include "script/mvVScalar.h"

namespace {

// Each factory returns one newly allocated value. The plain ones wrap their argument, while the
// bound ones go through this template, which turns the owner into a handle so that the value is
// given no owner pointer. The options follow the field and the handle into the constructor of the
// value class, which is how the float factories select finite-only writes or a write hook.
template <typename Value, typename T, typename... Options>
mvVariant* makeBound(T* field, const mvScriptObject* owner, Options... options) {
    const int32_t ownerHandle = mvHandleRegistry::handleOf(owner);
    // An owner without a handle could not be checked later: such a value starts unbound.
    if (owner && ownerHandle == 0)
        field = nullptr;
    return new Value(field, ownerHandle, options...);
}

} // namespace

mvVariant* makeVBool(bool value) { return new mvVBool(value); }
mvVariant* makeVInt(int32_t value) { return new mvVInt(value); }
mvVariant* makeVFloat(float value) { return new mvVFloat(value); }
mvVariant* makeVString(const std::string& value) { return new mvVString(value); }
mvVariant* makeVObject(mvScriptObject* object) { return new mvVObject(object); }
mvVariant* makeVScript(mvScript* script) { return new mvVScript(script); }
mvVariant* makeVArray() { return new mvVArray(); }


mvVariant* makeVIntPtr(int32_t* field, const mvScriptObject* owner) {
    return makeBound<mvVIntPtr>(field, owner);
}

// Builds the same class as makeVIntPtr, since both take an int32_t field.
mvVariant* makeVLongPtr(int32_t* field, const mvScriptObject* owner) {
    return makeBound<mvVIntPtr>(field, owner);
}

mvVariant* makeVShortPtr(int16_t* field, const mvScriptObject* owner) {
    return makeBound<mvVShortPtr>(field, owner);
}

mvVariant* makeVCharPtr(int8_t* field, const mvScriptObject* owner) {
    return makeBound<mvVCharPtr>(field, owner);
}

mvVariant* makeVFloatPtr(float* field, const mvScriptObject* owner) {
    return makeBound<mvVFloatPtr>(field, owner);
}

mvVariant* makeVFiniteFloatPtr(float* field, const mvScriptObject* owner) {
    return makeBound<mvVFloatPtr>(field, owner, true);
}

// Passing false lets NaN and infinities be stored; the owner is a reference because the hook needs
// one to be called with.
mvVariant* makeVFloatPtr(float* field, mvScriptObject& owner, void (*written)(mvScriptObject& owner)) {
    return makeBound<mvVFloatPtr>(field, &owner, false, written);
}

mvVariant* makeVStringPtr(std::string* field, const mvScriptObject* owner) {
    return makeBound<mvVStringPtr>(field, owner);
}
