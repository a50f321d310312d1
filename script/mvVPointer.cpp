// Write-through values.
#include "script/mvVPointer.h"

#include <cmath>

#include "core/mvMathUtil.h"
#include "script/mvHandleRegistry.h"
#include "script/mvScriptObject.h"
#include "script/mvTextConv.h"
#include "script/mvValueFactory.h"

// An owner handle of 0 means there is no owner to check, and the pointer is returned as it is.
// Otherwise it is returned only while the owner can still be found, so reads must come through
// here rather than use m_field directly.
template <typename T> T* mvVFieldValue<T>::field() const {
    if (m_ownerHandle != 0 && !mvHandleRegistry::findObject(ownerHandle()))
        return nullptr;
    return m_field;
}

// Calls noteChange() on the owner before the caller stores anything, so even writing an equal
// value is noted. Reads use field() instead and note nothing.
template <typename T> T* mvVFieldValue<T>::fieldToWrite() const {
    if (m_ownerHandle == 0)
        return m_field;
    mvScriptObject* owner = mvHandleRegistry::findObject(m_ownerHandle);
    if (!owner)
        return nullptr;
    owner->noteChange();
    return m_field;
}

template <typename T> int32_t mvVIntegerField<T>::toInt() const {
    const T* f = this->field();
    return f ? static_cast<int32_t>(*f) : 0;
}

// In an int8_t field, 300 is stored as 44 (300 - 256) and 200 as -56, and toInt() then reads back
// that narrowed number.
template <typename T> void mvVIntegerField<T>::doSetInt(int32_t value) {
    // Keep the low bits: the conversion to a narrower signed type is modular in C++20.
    if (T* f = this->fieldToWrite())
        *f = static_cast<T>(value);
}

// The clone is a plain integer holding the current number: later writes to the field do not reach
// it.
template <typename T> mvVariant* mvVIntegerField<T>::clone() { return makeVInt(toInt()); }

template <typename T> std::string mvVIntegerField<T>::toText() const {
    // Tests the field rather than the number, so a live field holding 0 gives "0" and only a lost
    // owner gives empty text.
    return this->field() ? intToText(toInt()) : std::string();
}

template <typename T> std::string mvVIntegerField<T>::toSourceText() const {
    return intToText(toInt());
}

// The template members are defined in this source file, so other files can link only against the
// types instantiated here. A new field type needs its own line.
template class mvVFieldValue<int32_t>;
template class mvVFieldValue<int16_t>;
template class mvVFieldValue<int8_t>;
template class mvVFieldValue<float>;
template class mvVFieldValue<std::string>;
template class mvVIntegerField<int32_t>;
template class mvVIntegerField<int16_t>;
template class mvVIntegerField<int8_t>;

mvVariant* mvVFloatPtr::clone() { return makeVFloat(toFloat()); }

bool mvVFloatPtr::toBool() const {
    const float* f = field();
    // NaN compares unequal to zero and so counts as true, while -0.0 counts as false.
    return f && *f != 0.0f;
}

// A plain cast of a float outside the int32_t range, such as 1e10, would be undefined behaviour.
int32_t mvVFloatPtr::toInt() const { return saturateToInt(toFloat()); }

float mvVFloatPtr::toFloat() const {
    const float* f = field();
    return f ? *f : 0.0f;
}

std::string mvVFloatPtr::toText() const {
    const float* f = field();
    return f ? floatToText(*f) : std::string();
}

std::string mvVFloatPtr::toSourceText() const {
    const float* f = field();
    return f ? floatToText(*f) : "0";
}

void mvVFloatPtr::doSetFloat(float value) {
    // Tested before fieldToWrite(), so a rejected NaN or infinity keeps the old number and notes
    // no change on the owner.
    if (m_finiteOnly && !std::isfinite(value))
        return;
    float* f = fieldToWrite();
    if (!f)
        return;
    *f = value;
    // Called after the store, so the callback sees the new number in the field.
    if (m_written)
        if (mvScriptObject* owner = mvHandleRegistry::findObject(ownerHandle()))
            m_written(*owner);
}

mvVariant* mvVStringPtr::clone() { return makeVString(toText()); }

bool mvVStringPtr::toBool() const {
    const std::string* f = field();
    return f && textToBool(*f);
}

int32_t mvVStringPtr::toInt() const {
    const std::string* f = field();
    return f ? textToInt(*f) : 0;
}

float mvVStringPtr::toFloat() const {
    const std::string* f = field();
    return f ? textToFloat(*f) : 0.0f;
}

std::string mvVStringPtr::toText() const {
    const std::string* f = field();
    return f ? *f : std::string();
}

std::string mvVStringPtr::toSourceText() const {
    const std::string* f = field();
    // A live but empty string gives a pair of quotes, a lost owner an unquoted 0.
    return f ? '"' + *f + '"' : "0";
}

void mvVStringPtr::doSetText(const std::string& value) {
    if (std::string* f = fieldToWrite())
        *f = value;
}
