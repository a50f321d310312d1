// Script arrays: an ordered map from text keys (byte order: "10" before "2") to values, with the
// script methods "count", "remove" and "contains" and foreach iteration.
#pragma once

#include <map>
#include <utility>

#include "script/mvVariant.h"

class mvVArray : public mvVariant {
public:
    using Elements = std::map<std::string, mvVariant*>;

    mvVArray() = default;
    // Clones every element of `elements` under its key.
    explicit mvVArray(const Elements& elements);
    ~mvVArray() override;

    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_ARRAY; }
    bool toBool() const override { return !m_elements.empty(); }
    int32_t toInt() const override { return count(); }
    float toFloat() const override { return static_cast<float>(count()); }
    std::string toText() const override;
    std::string toSourceText() const override;

    iterCursor* iterBegin() const override;
    int32_t count() const override;
    mvVariant* iterNext(iterCursor*& cursor) const override;

    mvVariant* callMethod(const std::string& name, mvBlock* caller,
                          const mvArgList& args) override;
    mvVariant* getItem(const std::string& key) override;
    bool isConstant() const override;
    void setReadOnly() override;

    const Elements& elements() const { return m_elements; }

protected:
    void doClear() override;
    void doAssignFrom(const mvVariant& other) override;
    void doSetItem(const std::string& key, mvVariant* value) override;

private:
    // Conversions of elements can run script code (macro elements) that changes this array, so
    // walks that convert go over a snapshot holding a reference to each element.
    using Snapshot = std::vector<std::pair<std::string, mvVariant*>>;
    Snapshot snapshot() const;
    static void releaseSnapshot(Snapshot& elements);

    mvVariant* removeMatching(const mvArgList& args);
    bool containsAny(const mvArgList& args) const;

    Elements m_elements;
};

// The shared GLOBALS array: never constant, so expressions over it are not folded.
class mvVMutableArray final : public mvVArray {
public:
    bool isConstant() const override { return false; }
};
