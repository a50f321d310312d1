// Values that name an engine object (mvVObject) or a loaded script (mvVScript) by handle. They
// hold no reference: the handle is resolved at each use, and a dead or forged one names none.
#pragma once

#include "script/mvVariant.h"

class mvVObject final : public mvVariant {
public:
    explicit mvVObject(mvScriptObject* object);
    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_OBJECT; }
    bool toBool() const override { return object() != nullptr; }
    // The handle; 0 for none or a dead object.
    int32_t toInt() const override;
    float toFloat() const override { return 0.0f; }
    // The text of the object's "name" member (mvValueWalk.h).
    std::string toText() const override;
    std::string toSourceText() const override;
    mvVariant* callMethod(const std::string& name, mvBlock* caller,
                          const mvArgList& args) override;
    void setProperty(const std::string& name, mvVariant* value, mvBlock* caller) override;
    bool isConstant() const override { return false; }

    // The named object, or null.
    mvScriptObject* object() const;
    // The value named an object that is gone (a cleared value names none).
    bool namesDeadObject() const { return m_handle != 0 && !object(); }
    // What the object's "name" member gives now (script code may answer it), or null.
    mvVariant* readName() const;

protected:
    void doClear() override { m_handle = 0; }
    void doAssignFrom(const mvVariant& other) override { m_handle = other.toInt(); }

private:
    explicit mvVObject(int32_t handle) : m_handle(handle) {}

    int32_t m_handle;
};

// The object a value names: an object value, or a number taken as a handle (engine properties
// that take an object); null for none, a dead object or a forged number.
mvScriptObject* objectFromValue(const mvVariant* value);

// Script methods: "updateFileVars", "clearEvent" (two arguments), else the script's function of
// that name or a read of its global. Property writes set the script's variable.
class mvVScript final : public mvVariant {
public:
    explicit mvVScript(mvScript* script);
    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_SCRIPT; }
    bool toBool() const override { return script() != nullptr; }
    int32_t toInt() const override;
    float toFloat() const override { return 0.0f; }
    // The script's file name.
    std::string toText() const override;
    std::string toSourceText() const override;
    mvVariant* callMethod(const std::string& name, mvBlock* caller,
                          const mvArgList& args) override;
    void setProperty(const std::string& name, mvVariant* value, mvBlock* caller) override;
    bool isConstant() const override { return false; }

    // The named script, or null.
    mvScript* script() const;

protected:
    void doClear() override { m_handle = 0; }
    void doAssignFrom(const mvVariant& other) override { m_handle = other.toInt(); }

private:
    explicit mvVScript(int32_t handle) : m_handle(handle) {}

    int32_t m_handle;
};
