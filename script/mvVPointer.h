// Write-through values: script values bound to a field of an engine object. Reads take the
// field at the moment of the call, writes store into it. A value made with an owner records the
// owner's handle and acts unbound once the owner is gone, so it never touches freed memory.
// clear() unbinds; clone() gives a plain value of the field's kind.
#pragma once

#include "script/mvVariant.h"

// Field binding shared by the five classes.
template <typename T> class mvVFieldValue : public mvVariant {
public:
    bool isConstant() const override { return false; }

protected:
    mvVFieldValue(T* field, int32_t ownerHandle) : m_field(field), m_ownerHandle(ownerHandle) {}
    // The field, or null when unbound or when the owning object has died.
    T* field() const;
    // The same for a write: code with a game script's rights that writes it has changed the
    // owner (mvScriptObject::noteChange).
    T* fieldToWrite() const;
    int32_t ownerHandle() const { return m_ownerHandle; }
    void doClear() override { m_field = nullptr; }

private:
    T* m_field;
    int32_t m_ownerHandle;
};

// Int, short and char fields: writes keep the low 32, 16 or 8 bits, reads sign-extend.
template <typename T> class mvVIntegerField : public mvVFieldValue<T> {
public:
    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_INT; }
    bool toBool() const override { return toInt() != 0; }
    int32_t toInt() const override;
    float toFloat() const override { return static_cast<float>(toInt()); }
    std::string toText() const override;
    std::string toSourceText() const override;

protected:
    using mvVFieldValue<T>::mvVFieldValue;
    void doSetInt(int32_t value) override;
    void doAssignFrom(const mvVariant& other) override { doSetInt(other.toInt()); }
};

class mvVIntPtr final : public mvVIntegerField<int32_t> {
public:
    explicit mvVIntPtr(int32_t* field, int32_t ownerHandle = 0)
        : mvVIntegerField(field, ownerHandle) {}
};

class mvVShortPtr final : public mvVIntegerField<int16_t> {
public:
    explicit mvVShortPtr(int16_t* field, int32_t ownerHandle = 0)
        : mvVIntegerField(field, ownerHandle) {}
};

class mvVCharPtr final : public mvVIntegerField<int8_t> {
public:
    explicit mvVCharPtr(int8_t* field, int32_t ownerHandle = 0)
        : mvVIntegerField(field, ownerHandle) {}
};

// Float field; one made finite-only ignores writes of NaN and infinities (fields that feed a
// timer or a count). One made with a write hook calls it with its live owner after each write.
class mvVFloatPtr final : public mvVFieldValue<float> {
public:
    using WriteHook = void (*)(mvScriptObject& owner);
    explicit mvVFloatPtr(float* field, int32_t ownerHandle = 0, bool finiteOnly = false, WriteHook written = nullptr)
        : mvVFieldValue(field, ownerHandle), m_finiteOnly(finiteOnly), m_written(written) {}
    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_FLOAT; }
    bool toBool() const override;
    int32_t toInt() const override;
    float toFloat() const override;
    std::string toText() const override;
    std::string toSourceText() const override;

protected:
    void doSetFloat(float value) override;
    void doAssignFrom(const mvVariant& other) override { doSetFloat(other.toFloat()); }

private:
    bool m_finiteOnly;
    WriteHook m_written;
};

// Text field; unlike a string value it has no script methods.
class mvVStringPtr final : public mvVFieldValue<std::string> {
public:
    explicit mvVStringPtr(std::string* field, int32_t ownerHandle = 0)
        : mvVFieldValue(field, ownerHandle) {}
    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_STRING; }
    bool toBool() const override;
    int32_t toInt() const override;
    float toFloat() const override;
    std::string toText() const override;
    std::string toSourceText() const override;

protected:
    void doSetText(const std::string& value) override;
    void doAssignFrom(const mvVariant& other) override { doSetText(other.toText()); }
};
