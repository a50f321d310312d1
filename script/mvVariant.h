// The script value base: a reference-counted value of one kind (mvValueType) with the
// conversions every consumer uses, and the argument list that carries values to methods.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

class mvBlock;
class mvFunction;
class mvScript;
class mvScriptObject;
class mvVariant;

enum mvValueType : int32_t {
    VT_NONE = 0,
    VT_BOOL = 1,
    VT_INT = 2,
    VT_FLOAT = 3,
    VT_STRING = 4,
    VT_OBJECT = 5,
    VT_ARRAY = 6,
    VT_SCRIPT = 7,
    VT_MACRO = 8,
};

// Borrowed argument values of a method call or an event; the callee never releases them.
using mvArgList = std::vector<mvVariant*>;
inline const mvArgList mvNoArgs;

// Number of values alive, of every class.
extern int32_t liveVariantCount;

// Foreach position, made by iterBegin of a value that iterates and owned by the caller; each
// kind keeps its own position in a derived cursor.
struct iterCursor {
    virtual ~iterCursor() = default;
};

// Ownership: a new value has count 1 and belongs to its creator; every returned mvVariant* is a
// reference the caller releases (or null); arguments are borrowed; holders keep adoptOrClone().
//
// A read-only value (constants, literals) ignores every mutator: the setters, assignFrom, clear,
// setItem and the mutating script methods. Holders never share it: adoptOrClone and makeUnique
// give a copy, which is writable.
class mvVariant {
public:
    mvVariant() { ++liveVariantCount; }
    virtual ~mvVariant() { --liveVariantCount; }
    mvVariant(const mvVariant&) = delete;
    mvVariant& operator=(const mvVariant&) = delete;

    mvVariant* addRef() {
        ++m_refCount;
        return this;
    }
    void release() {
        assert(m_refCount > 0);
        if (--m_refCount < 1)
            delete this;
    }
    int32_t refCount() const { return m_refCount; }
    // VT_BOOL, VT_INT or VT_FLOAT for the plain scalar classes, which hold their content
    // themselves; VT_NONE for every other class. Hot paths read a plain scalar without a
    // virtual call.
    mvValueType plainKind() const { return static_cast<mvValueType>(m_plainKind); }

    // A new independent value (count 1) with the same content (for a value of no kind, another
    // one), so every holder gets a value.
    virtual mvVariant* clone();
    // This value when it is the only reference; otherwise releases one reference and clones.
    mvVariant* makeUnique();
    // The form a holder keeps: this value shared (count 1 -> 2) when only its creator holds it,
    // otherwise a clone.
    mvVariant* adoptOrClone();

    virtual mvValueType typeId() const;
    virtual bool toBool() const;
    virtual int32_t toInt() const;
    virtual float toFloat() const;
    virtual std::string toText() const;
    virtual std::string toSourceText() const;
    // The length of toText(); string values answer without a copy.
    virtual size_t textLength() const;

    // Mutators: no effect on a read-only value, nor on a value of another kind.
    void clear();
    void setBool(bool value);
    void setInt(int32_t value);
    void setFloat(float value);
    void setText(const std::string& value);
    // Appends to the text in place; a string value does so in amortised constant time per byte.
    void appendText(const std::string& value);
    // Takes the content of `other` (borrowed) converted to this value's kind; assigning a value
    // to itself changes nothing.
    void assignFrom(const mvVariant* other);
    // Stores value->adoptOrClone() under key (arrays only).
    void setItem(const std::string& key, mvVariant* value);

    // Foreach: a new cursor owned by the caller, or null for kinds that do not iterate.
    virtual iterCursor* iterBegin() const;
    virtual int32_t count() const;
    // The next element as a new reference; at the end deletes the cursor, nulls it, gives null.
    virtual mvVariant* iterNext(iterCursor*& cursor) const;

    virtual mvVariant* callMethod(const std::string& name, mvBlock* caller, const mvArgList& args);
    // caller: the assigning node, where a refused write is reported (null from the engine).
    virtual void setProperty(const std::string& name, mvVariant* value, mvBlock* caller);
    virtual mvVariant* getItem(const std::string& key);
    // True when the value never changes by itself (may be folded into a constant).
    virtual bool isConstant() const;

    bool isReadOnly() const { return m_readOnly; }
    // Marks the value (and the elements of an array) read-only for good.
    virtual void setReadOnly();

protected:
    explicit mvVariant(mvValueType plainKind) : m_plainKind(static_cast<uint8_t>(plainKind)) {
        ++liveVariantCount;
    }

    virtual void doClear();
    virtual void doSetBool(bool value);
    virtual void doSetInt(int32_t value);
    virtual void doSetFloat(float value);
    virtual void doSetText(const std::string& value);
    virtual void doAppendText(const std::string& value);
    virtual void doAssignFrom(const mvVariant& other);
    virtual void doSetItem(const std::string& key, mvVariant* value);

private:
    int32_t m_refCount = 1;
    bool m_readOnly = false;
    uint8_t m_plainKind = VT_NONE;
};

// Argument i of a call as a float: 0 for a missing or null argument.
inline float floatArg(const mvArgList& args, size_t i) {
    return i < args.size() && args[i] ? args[i]->toFloat() : 0.0f;
}
