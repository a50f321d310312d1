// Fast-path results: text conversion.
#include "script/mvFastValue.h"

#include "script/mvTextConv.h"

// Converts a held scalar to text straight from its union member, without boxing it; a referenced
// object converts itself.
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
        // Only NONE gets here: no value gives empty text.
        return std::string();
    }
}
