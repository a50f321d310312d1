// A node's result on the evaluation fast paths: no value, a value reference (owned), or a fresh
// bool, int or float held without a value object.
//
// A held scalar stands for exactly the new count-1 value the general path would have made, which
// nobody else has seen, so boxing it later (take, get) cannot be told apart from having made it
// at once. A value object that is shared (a variable's, a constant's, an array element) always
// travels as a reference: its identity matters to in-place operators and by-reference calls.
#pragma once

#include "core/mvMathUtil.h"
#include "script/mvVScalar.h"
#include "script/mvValueFactory.h"

#include <string>
#include <utility>

// Forces the small reads on the evaluation paths inline in optimised builds. Unoptimised builds
// keep the calls: inlined copies there enlarge every evaluating frame, and deep expressions must
// fit the stack.
#if defined(__OPTIMIZE__)
#define MV_FAST_INLINE [[gnu::always_inline]]
#else
#define MV_FAST_INLINE
#endif

// clang passes the holder in registers despite its destructor; other compilers lack the
// attribute.
#if defined(__clang__)
#define MV_TRIVIAL_ABI [[clang::trivial_abi]]
#else
#define MV_TRIVIAL_ABI
#endif

class MV_TRIVIAL_ABI mvFastValue {
public:
    mvFastValue() = default;
    // Adopts a reference; null is no value.
    explicit mvFastValue(mvVariant* value) : m_kind(value ? REF : NONE) { m_ref = value; }
    static mvFastValue ofBool(bool value) { return mvFastValue(BOOL, value); }
    static mvFastValue ofInt(int32_t value) { return mvFastValue(INT, value); }
    static mvFastValue ofFloat(float value) { return mvFastValue(FLOAT, value); }
    // For a consumer that only converts the value and runs nothing before it does: a plain
    // scalar's content, taken now as a held scalar; any other value by a new reference.
    static mvFastValue ofContent(mvVariant* value) {
        switch (value->plainKind()) {
        case VT_BOOL:
            return ofBool(static_cast<const mvVBool*>(value)->value());
        case VT_INT:
            return ofInt(static_cast<const mvVInt*>(value)->value());
        case VT_FLOAT:
            return ofFloat(static_cast<const mvVFloat*>(value)->value());
        default:
            return mvFastValue(value->addRef());
        }
    }

    ~mvFastValue() {
        if (m_kind == REF)
            m_ref->release();
    }
    mvFastValue(mvFastValue&& other) noexcept : m_kind(other.m_kind), m_int(other.m_int) {
        m_ref = other.m_ref;
        other.m_kind = NONE;
    }
    mvFastValue& operator=(mvFastValue&& other) noexcept {
        if (this != &other) {
            reset();
            m_kind = std::exchange(other.m_kind, NONE);
            m_ref = other.m_ref;
            m_int = other.m_int;
        }
        return *this;
    }
    mvFastValue(const mvFastValue&) = delete;
    mvFastValue& operator=(const mvFastValue&) = delete;

    explicit operator bool() const { return m_kind != NONE; }
    // Releases the value now.
    void reset() {
        if (m_kind == REF)
            m_ref->release();
        m_kind = NONE;
    }

    // The kind and the conversions of the value, as mvVariant answers them; a plain scalar
    // object is read without a virtual call.
    mvValueType typeId() const {
        switch (m_kind) {
        case NONE:
            return VT_NONE;
        case REF: {
            const mvValueType plain = m_ref->plainKind();
            return plain != VT_NONE ? plain : m_ref->typeId();
        }
        default:
            return static_cast<mvValueType>(m_kind);
        }
    }
    bool toBool() const;
    int32_t toInt() const;
    float toFloat() const;
    std::string toText() const;

    // A held int: its content.
    bool isHeldInt(int32_t& value) const {
        if (m_kind != INT)
            return false;
        value = m_int;
        return true;
    }
    // A held scalar or a plain scalar object: converting it runs nothing.
    bool isPlain() const {
        return m_kind != NONE && (m_kind != REF || m_ref->plainKind() != VT_NONE);
    }

    // The value as a new reference the caller owns (null for none); a held scalar becomes a new
    // value. This holder is left empty.
    mvVariant* take();
    // The value as an object that stays owned here; a held scalar is boxed first.
    mvVariant* get() {
        if (m_kind != REF && m_kind != NONE) {
            m_ref = take();
            m_kind = REF;
        }
        return m_kind == REF ? m_ref : nullptr;
    }
    // A plain scalar object that nobody else holds becomes a held scalar of its content: no
    // one can tell the two apart any more.
    void unshare() {
        if (m_kind != REF || m_ref->plainKind() == VT_NONE || m_ref->refCount() != 1 ||
            m_ref->isReadOnly())
            return;
        mvVariant* value = m_ref;
        *this = ofContent(value);
    }
    // Stores a held scalar into a plain scalar object of the same kind and gives true; false
    // (nothing stored) for a reference, for another kind or a read-only target.
    bool storeInto(mvVariant& target) const;

private:
    // The held kinds use their mvValueType numbers.
    enum Kind : uint8_t { NONE = 0, BOOL = VT_BOOL, INT = VT_INT, FLOAT = VT_FLOAT, REF = 255 };

    mvFastValue(Kind kind, bool value) : m_kind(kind) { m_bool = value; }
    mvFastValue(Kind kind, int32_t value) : m_kind(kind) { m_int = value; }
    mvFastValue(Kind kind, float value) : m_kind(kind) { m_float = value; }

    Kind m_kind = NONE;
    union {
        mvVariant* m_ref;
        bool m_bool;
        int32_t m_int;
        float m_float;
    };
};

inline bool mvFastValue::toBool() const {
    switch (m_kind) {
    case BOOL:
        return m_bool;
    case INT:
        return m_int != 0;
    case FLOAT:
        return m_float != 0.0f;
    case REF:
        switch (m_ref->plainKind()) {
        case VT_BOOL:
            return static_cast<const mvVBool*>(m_ref)->value();
        case VT_INT:
            return static_cast<const mvVInt*>(m_ref)->value() != 0;
        default:
            return m_ref->toBool();
        }
    default:
        return false;
    }
}

inline int32_t mvFastValue::toInt() const {
    switch (m_kind) {
    case BOOL:
        return m_bool ? 1 : 0;
    case INT:
        return m_int;
    case FLOAT:
        return saturateToInt(m_float);
    case REF:
        return m_ref->plainKind() == VT_INT ? static_cast<const mvVInt*>(m_ref)->value()
                                            : m_ref->toInt();
    default:
        return 0;
    }
}

inline float mvFastValue::toFloat() const {
    switch (m_kind) {
    case BOOL:
        return m_bool ? 1.0f : 0.0f;
    case INT:
        return static_cast<float>(m_int);
    case FLOAT:
        return m_float;
    case REF:
        return m_ref->plainKind() == VT_FLOAT ? static_cast<const mvVFloat*>(m_ref)->value()
                                              : m_ref->toFloat();
    default:
        return 0.0f;
    }
}

inline mvVariant* mvFastValue::take() {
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

inline bool mvFastValue::storeInto(mvVariant& target) const {
    if (m_kind == REF || m_kind == NONE || target.plainKind() != static_cast<mvValueType>(m_kind) ||
        target.isReadOnly())
        return false;
    switch (m_kind) {
    case BOOL:
        static_cast<mvVBool&>(target).setValue(m_bool);
        break;
    case INT:
        static_cast<mvVInt&>(target).setValue(m_int);
        break;
    default:
        static_cast<mvVFloat&>(target).setValue(m_float);
        break;
    }
    return true;
}
