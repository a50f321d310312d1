// Plain scalar values: bool, int, float and string, holding their content themselves.
#pragma once

#include <utility>

#include "script/mvValuePool.h"
#include "script/mvVariant.h"

// Four final value classes each hold one C++ value and convert it on demand. The public setters of
// mvVariant test the read-only flag and then call the protected overrides here, which therefore
// store without testing it again; setValue skips that route and has to test the flag itself. Bool,
// int and float pass their kind to the base constructor, so that plainKind() tells a caller it may
// cast and use value(), and they are allocated from slab pools. The string does neither, and alone
// of the four answers script methods.
class mvVBool final : public mvVariant {
public:
    // The pool hands out blocks of sizeof(mvVBool) and ignores the size asked for, so the class
    // has to stay final: a larger derived class would overrun its block.
    MV_POOLED_VALUE(mvVBool)
    explicit mvVBool(bool value) : mvVariant(VT_BOOL), m_value(value) {}
    // The content without a virtual call; setValue ignores a read-only value like setBool.
    bool value() const { return m_value; }
    void setValue(bool value) {
        if (!isReadOnly())
            m_value = value;
    }
    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_BOOL; }
    bool toBool() const override { return m_value; }
    int32_t toInt() const override { return m_value ? 1 : 0; }
    float toFloat() const override { return m_value ? 1.0f : 0.0f; }
    std::string toText() const override;
    std::string toSourceText() const override { return toText(); }

protected:
    void doClear() override { m_value = false; }
    void doSetBool(bool value) override { m_value = value; }
    // The kind stays bool: assigning an int 7 stores true, which then reads back as int 1.
    void doAssignFrom(const mvVariant& other) override { m_value = other.toBool(); }

private:
    bool m_value;
};

class mvVInt final : public mvVariant {
public:
    MV_POOLED_VALUE(mvVInt)
    explicit mvVInt(int32_t value) : mvVariant(VT_INT), m_value(value) {}
    int32_t value() const { return m_value; }
    void setValue(int32_t value) {
        if (!isReadOnly())
            m_value = value;
    }
    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_INT; }
    bool toBool() const override { return m_value != 0; }
    int32_t toInt() const override { return m_value; }
    // Beyond 2^24 a float cannot hold every int: 16777217 reads as 16777216.0.
    float toFloat() const override { return static_cast<float>(m_value); }
    std::string toText() const override;
    std::string toSourceText() const override { return toText(); }

protected:
    void doClear() override { m_value = 0; }
    void doSetInt(int32_t value) override { m_value = value; }
    void doAssignFrom(const mvVariant& other) override { m_value = other.toInt(); }

private:
    int32_t m_value;
};

class mvVFloat final : public mvVariant {
public:
    MV_POOLED_VALUE(mvVFloat)
    explicit mvVFloat(float value) : mvVariant(VT_FLOAT), m_value(value) {}
    float value() const { return m_value; }
    void setValue(float value) {
        if (!isReadOnly())
            m_value = value;
    }
    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_FLOAT; }
    // A NaN is not 0, so it is true.
    bool toBool() const override { return m_value != 0.0f; }
    // Truncates toward zero; NaN gives 0, values beyond the int range saturate.
    int32_t toInt() const override;
    float toFloat() const override { return m_value; }
    std::string toText() const override;
    std::string toSourceText() const override { return toText(); }

protected:
    void doClear() override { m_value = 0.0f; }
    // NaN and infinities are stored as they come; toInt deals with them on reading.
    void doSetFloat(float value) override { m_value = value; }
    void doAssignFrom(const mvVariant& other) override { m_value = other.toFloat(); }

private:
    float m_value;
};

// Script methods: "length", "empty", "clear" (in place, seen by every holder).
class mvVString final : public mvVariant {
public:
    explicit mvVString(std::string value) : m_value(std::move(value)) {}
    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_STRING; }
    bool toBool() const override;
    int32_t toInt() const override;
    float toFloat() const override;
    std::string toText() const override { return m_value; }
    std::string toSourceText() const override { return '"' + m_value + '"'; }
    mvVariant* callMethod(const std::string& name, mvBlock* caller,
                          const mvArgList& args) override;

protected:
    void doClear() override { m_value.clear(); }
    void doSetText(const std::string& value) override { m_value = value; }
    // Replaces the base form, which would copy the whole text at every append.
    void doAppendText(const std::string& value) override { m_value += value; }
    // doAssignFrom asks its source for this length before copying, so answering must not itself
    // make a copy.
    size_t textLength() const override { return m_value.size(); }
    void doAssignFrom(const mvVariant& other) override;

private:
    std::string m_value;
};
