// Script arrays: an ordered map from text keys (byte order: "10" before "2") to values, with the
// script methods "count", "remove" and "contains" and foreach iteration.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/mvVariant.h"

// Storage: the elements under the index keys "0" .. "n-1" sit in a vector (n is the length of
// the unbroken run from "0"); every other key sits in a map. Appending, indexing by int and
// walking the run in key order (mvArrayKeys.h) then build and compare no key texts. A key is in
// exactly one part: the map never holds "0" .. "n", so the run grows by appends alone.
class mvVArray : public mvVariant {
public:
    // Arrays nest at most this deep (an array of plain values is 1 deep): copying and printing
    // walk the levels recursively. Storing a deeper array is refused with a script error.
    static constexpr int32_t DEPTH_LIMIT = 1000;
    static constexpr const char* MSG_TOO_DEEP = "Arrays cannot be nested more than 1000 deep";

    mvVArray() = default;
    ~mvVArray() override;

    mvVariant* clone() override;
    mvValueType typeId() const override { return VT_ARRAY; }
    bool toBool() const override { return count() > 0; }
    int32_t toInt() const override { return count(); }
    float toFloat() const override { return static_cast<float>(count()); }
    std::string toText() const override;
    std::string toSourceText() const override;

    // The cursor keeps its place in both parts while no key is added or removed, and otherwise
    // finds it again from the key of the element it stands on.
    iterCursor* iterBegin() const override;
    int32_t count() const override;
    mvVariant* iterNext(iterCursor*& cursor) const override;

    mvVariant* callMethod(const std::string& name, mvBlock* caller,
                          const mvArgList& args) override;
    mvVariant* getItem(const std::string& key) override;
    bool isConstant() const override;
    void setReadOnly() override;

    // getItem and setItem under the key intToText(index), without building it for the run.
    mvVariant* getItemAt(int32_t index);
    void setItemAt(int32_t index, mvVariant* value);
    // a[] = value: stores under the text of count().
    void append(mvVariant* value);

    // The keys in key order.
    std::vector<std::string> keys() const;
    // The place of each element in key order: its index in the run from "0" (key empty), or -1
    // and its key. Walks that store what they find by place build no key texts for the run.
    struct Place {
        int32_t index;
        std::string key;
    };
    std::vector<Place> places() const;
    // Every element in key order with one more reference each, for walks that convert elements
    // (a conversion can run script code that changes this array).
    std::vector<mvVariant*> snapshot() const;
    // Releases the references of a snapshot; nested arrays that go are freed without recursion.
    static void releaseElements(std::vector<mvVariant*>& elements);
    // getItem under a place.
    mvVariant* getItemAt(const Place& place) {
        return place.index >= 0 ? getItemAt(place.index) : getItem(place.key);
    }
    // The length of the run from "0": the keys are exactly "0" to "n-1" when it is count().
    int32_t runLength() const { return static_cast<int32_t>(m_run.size()); }
    // The element at an index of the run (below runLength()), borrowed.
    mvVariant* runElement(int32_t index) const { return m_run[static_cast<size_t>(index)]; }

protected:
    void doClear() override;
    void doAssignFrom(const mvVariant& other) override;
    void doSetItem(const std::string& key, mvVariant* value) override;

private:
    using Sparse = std::map<std::string, mvVariant*, std::less<>>;
    struct Cursor;
    // A place in key order: the next index of the run (-1: none left) and the next map entry;
    // the element there is the one of the two whose key comes first.
    struct Position {
        int32_t index;
        Sparse::const_iterator entry;
    };

    Position firstPosition() const;
    // The first place whose key is not below key.
    Position lowerBound(std::string_view key) const;
    bool atEnd(const Position& at) const;
    // True when the element at `at` is the run's rather than the map's.
    bool runComesFirst(const Position& at) const;
    void advance(Position& at, bool inRun) const;
    // Calls visit(element, run index, map key) for every element in key order: a run element
    // comes with its index and a null key, a map element with index -1 and its key.
    template <typename Visit> void forEachInKeyOrder(Visit visit) const;

    // The element slot under key, or null.
    mvVariant** findSlot(std::string_view key);
    // Store value (borrowed) under the index or the key, keeping holdingOf(value).
    void storeAt(int32_t index, mvVariant* value);
    void storeInMap(std::string_view key, mvVariant* value);
    void replaceSlot(mvVariant*& slot, mvVariant* value);
    // The reference this array keeps of a value it is given: never itself, which would be a
    // cycle no release could free.
    mvVariant* holdingOf(mvVariant* value);
    void removeKey(const std::string& key);
    // Fills this empty array with clones of source's elements.
    void cloneElementsOf(const mvVArray& source);
    // False, with the script error, for an array value too deep to be stored in this one.
    static bool acceptsNesting(const mvVariant* value);

    mvVariant* removeMatching(const mvArgList& args);
    bool containsAny(const mvArgList& args) const;

    std::vector<mvVariant*> m_run;
    Sparse m_sparse;
    // Changes whenever a key is added or removed: cursors compare it to trust their place.
    uint32_t m_shape = 0;
    // The levels of arrays from this one down (1: no array elements). Raised as elements are
    // stored, never lowered but by a clear: an upper bound for the nesting check.
    int32_t m_depth = 1;
};

// Names the script node that stores into arrays while it lives, so that a refused store
// ("Arrays cannot be nested more than 1000 deep") reports its file and line.
class mvArrayStorePlace {
public:
    explicit mvArrayStorePlace(const mvBlock* node) : m_previous(std::exchange(s_current, node)) {}
    ~mvArrayStorePlace() { s_current = m_previous; }
    mvArrayStorePlace(const mvArrayStorePlace&) = delete;
    mvArrayStorePlace& operator=(const mvArrayStorePlace&) = delete;
    static const mvBlock* current() { return s_current; }

private:
    static inline const mvBlock* s_current = nullptr;
    const mvBlock* m_previous;
};

// The shared GLOBALS array: never constant, so expressions over it are not folded.
class mvVMutableArray final : public mvVArray {
public:
    bool isConstant() const override { return false; }
};

// The array behind a value of kind VT_ARRAY (every such value is an mvVArray), or null.
inline mvVArray* asArray(mvVariant* value) {
    return value && value->typeId() == VT_ARRAY ? static_cast<mvVArray*>(value) : nullptr;
}

// The texts of an array value's elements in iteration order; empty for any other value.
std::vector<std::string> arrayTexts(mvVariant* value);
