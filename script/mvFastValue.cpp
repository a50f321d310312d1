// Fast-path results: text conversion and boxing.
#include "script/mvFastValue.h"

#include "script/mvTextConv.h"
#include "script/mvValueFactory.h"

std::string mvFastValue::toText() const {
    switch (m_kind) {
    case BOOL:
        return m_bool ? "true" : "false";
    case INT:
        return intToText(m_int);
    case FLOAT:
        return floatToText(m_float);
    case REF:
        return m_ref->toText();
    default:
        return std::string();
    }
}

mvVariant* mvFastValue::take() {
    const Kind kind = std::exchange(m_kind, NONE);
    switch (kind) {
    case BOOL:
        return makeVBool(m_bool);
    case INT:
        return makeVInt(m_int);
    case FLOAT:
        return makeVFloat(m_float);
    case REF:
        return m_ref;
    default:
        return nullptr;
    }
}
