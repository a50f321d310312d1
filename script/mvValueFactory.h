// Value factories: the way engine code creates values. Each returns a new value with reference
// count 1 that the caller owns.
#pragma once

#include <string>

#include "script/mvVariant.h"

mvVariant* makeVBool(bool value);
mvVariant* makeVInt(int32_t value);
mvVariant* makeVFloat(float value);
mvVariant* makeVString(const std::string& value);
// Names the object or script (null: none) by handle; takes no reference on it.
mvVariant* makeVObject(mvScriptObject* object);
mvVariant* makeVScript(mvScript* script);
mvVariant* makeVArray();

// Write-through values bound to an engine field. An engine object passes itself as owner: the
// value then acts unbound once the owner is gone. Without an owner the field must outlive every
// value bound to it (a global, such as liveVariantCount).
mvVariant* makeVIntPtr(int32_t* field, const mvScriptObject* owner = nullptr);
mvVariant* makeVLongPtr(int32_t* field, const mvScriptObject* owner = nullptr);
mvVariant* makeVShortPtr(int16_t* field, const mvScriptObject* owner = nullptr);
mvVariant* makeVCharPtr(int8_t* field, const mvScriptObject* owner = nullptr);
mvVariant* makeVFloatPtr(float* field, const mvScriptObject* owner = nullptr);
// As makeVFloatPtr, but writes of NaN or an infinity leave the field as it is.
mvVariant* makeVFiniteFloatPtr(float* field, const mvScriptObject* owner = nullptr);
// As makeVFloatPtr, and every write then calls written with the owner (while it lives), so that
// the owner can act on the new value as its setter does.
mvVariant* makeVFloatPtr(float* field, mvScriptObject& owner, void (*written)(mvScriptObject& owner));
mvVariant* makeVStringPtr(std::string* field, const mvScriptObject* owner = nullptr);
