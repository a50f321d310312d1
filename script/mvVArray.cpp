// Script arrays.
#include "script/mvVArray.h"

#include <algorithm>
#include <limits>

#include "script/mvArrayKeys.h"
#include "script/mvLanguageSeam.h"
#include "script/mvLimits.h"
#include "script/mvTextConv.h"
#include "script/mvValueWalk.h"
#include "script/mvValueFactory.h"
#include "script/mvValueMembers.h"

namespace {

// Arguments of "remove" and "contains" take part only when they are ints, objects or scripts.
bool isComparable(const mvVariant* arg) {
    if (!arg)
        return false;
    const mvValueType type = arg->typeId();
    return type == VT_INT || type == VT_OBJECT || type == VT_SCRIPT;
}

// Releases taken here while another release runs wait in this list: an array freed by a release
// hands its elements over instead of releasing them itself, so freeing nested arrays never
// recurses, however deep scripts nest them.
std::vector<mvVariant*>* pendingReleases = nullptr;

void releaseAll(std::vector<mvVariant*>& values) {
    if (pendingReleases) {
        pendingReleases->insert(pendingReleases->end(), values.rbegin(), values.rend());
        values.clear();
        return;
    }
    std::vector<mvVariant*> pending(values.rbegin(), values.rend());
    values.clear();
    pendingReleases = &pending;
    while (!pending.empty()) {
        mvVariant* value = pending.back();
        pending.pop_back();
        value->release();
    }
    pendingReleases = nullptr;
}

} // namespace

// The cursor stands on the element the next step returns. Its place stays exact while the
// array's shape is unchanged; after keys were added or removed it is found again from that
// element's key, which is kept as text only for map entries (a run index is its own key).
struct mvVArray::Cursor final : iterCursor {
    Position next{-1, {}};
    uint32_t shape = 0;
    bool ended = false;
    bool nextInRun = false;
    std::string key;
};

mvVArray::~mvVArray() { doClear(); }

mvVariant* mvVArray::clone() {
    auto* copy = new mvVArray();
    copy->cloneElementsOf(*this);
    return copy;
}

// Each element copied is a step: a halt (a signal) ends a copy of millions of elements part
// done, and the run ends after its statement.
void mvVArray::cloneElementsOf(const mvVArray& source) {
    m_run.reserve(source.m_run.size());
    for (size_t i = 0; i < source.m_run.size() && evaluationStep(); ++i)
        if (mvVariant* copy = source.m_run[i]->clone()) {
            storeAt(static_cast<int32_t>(i), copy);
            copy->release();
        }
    for (const auto& [key, element] : source.m_sparse) {
        if (!evaluationStep())
            break;
        if (mvVariant* copy = element->clone()) {
            doSetItem(key, copy);
            copy->release();
        }
    }
}

// --- key order -------------------------------------------------------------------------------

mvVArray::Position mvVArray::firstPosition() const {
    return {m_run.empty() ? -1 : 0, m_sparse.begin()};
}

mvVArray::Position mvVArray::lowerBound(std::string_view key) const {
    return {indexLowerBound(key, runLength()), m_sparse.lower_bound(key)};
}

bool mvVArray::atEnd(const Position& at) const {
    return at.index < 0 && at.entry == m_sparse.end();
}

bool mvVArray::runComesFirst(const Position& at) const {
    return at.index >= 0 &&
           (at.entry == m_sparse.end() || compareIndexKey(at.index, at.entry->first) < 0);
}

void mvVArray::advance(Position& at, bool inRun) const {
    if (inRun)
        at.index = nextIndexInKeyOrder(at.index, runLength());
    else
        ++at.entry;
}

template <typename Visit> void mvVArray::forEachInKeyOrder(Visit visit) const {
    for (Position at = firstPosition(); !atEnd(at);) {
        const bool inRun = runComesFirst(at);
        if (inRun)
            visit(m_run[static_cast<size_t>(at.index)], at.index, nullptr);
        else
            visit(at.entry->second, -1, &at.entry->first);
        advance(at, inRun);
    }
}

std::vector<std::string> mvVArray::keys() const {
    std::vector<std::string> result;
    result.reserve(m_run.size() + m_sparse.size());
    forEachInKeyOrder([&](mvVariant*, int32_t index, const std::string* key) {
        result.push_back(key ? *key : intToText(index));
    });
    return result;
}

std::vector<mvVArray::Place> mvVArray::places() const {
    std::vector<Place> result;
    result.reserve(m_run.size() + m_sparse.size());
    forEachInKeyOrder([&](mvVariant*, int32_t index, const std::string* key) {
        result.push_back(key ? Place{-1, *key} : Place{index, {}});
    });
    return result;
}

std::vector<mvVariant*> mvVArray::snapshot() const {
    std::vector<mvVariant*> elements;
    elements.reserve(m_run.size() + m_sparse.size());
    forEachInKeyOrder([&](mvVariant* element, int32_t, const std::string*) {
        elements.push_back(element->addRef());
    });
    return elements;
}

// --- conversions -----------------------------------------------------------------------------

void mvVArray::releaseElements(std::vector<mvVariant*>& elements) { releaseAll(elements); }

std::string mvVArray::toText() const { return mvValueWalk::text(*this, mvValueWalk::TEXT); }

std::string mvVArray::toSourceText() const {
    return mvValueWalk::text(*this, mvValueWalk::SOURCE_TEXT);
}

// --- iteration -------------------------------------------------------------------------------

iterCursor* mvVArray::iterBegin() const {
    auto* cursor = new Cursor;
    cursor->shape = m_shape;
    cursor->next = firstPosition();
    cursor->ended = atEnd(cursor->next);
    if (!cursor->ended) {
        cursor->nextInRun = runComesFirst(cursor->next);
        if (!cursor->nextInRun)
            cursor->key = cursor->next.entry->first;
    }
    return cursor;
}

int32_t mvVArray::count() const {
    return static_cast<int32_t>(std::min<size_t>(m_run.size() + m_sparse.size(),
                                                 std::numeric_limits<int32_t>::max()));
}

mvVariant* mvVArray::iterNext(iterCursor*& cursor) const {
    if (!cursor)
        return nullptr;
    auto& at = static_cast<Cursor&>(*cursor);
    if (!at.ended && at.shape != m_shape) {
        // The element under the cursor, or the one after it when it has been removed.
        at.next = lowerBound(at.nextInRun ? intToText(at.next.index) : at.key);
        at.shape = m_shape;
        at.ended = atEnd(at.next);
        if (!at.ended)
            at.nextInRun = runComesFirst(at.next);
    }
    if (at.ended) {
        delete cursor;
        cursor = nullptr;
        return nullptr;
    }
    mvVariant* element =
        at.nextInRun ? m_run[static_cast<size_t>(at.next.index)] : at.next.entry->second;
    advance(at.next, at.nextInRun);
    at.ended = atEnd(at.next);
    if (!at.ended) {
        at.nextInRun = runComesFirst(at.next);
        if (!at.nextInRun)
            at.key = at.next.entry->first;
    }
    return element->addRef();
}

// --- script methods --------------------------------------------------------------------------

namespace {

// In the order of ArrayMember.
const mvValueMember ARRAY_MEMBERS[] = {
    {"count", "none", "The number of elements (an array read as a number gives it too)."},
    {"remove", "values",
     "For each argument that is an int, an object or a script (others are skipped), removes the first "
     "element in key order whose number equals it; the other keys stay as they are. Gives no value; a "
     "constant array stays whole."},
    {"contains", "values",
     "True when an element's number equals an argument that is an int, an object or a script (others "
     "are skipped)."},
};
enum ArrayMember { COUNT, REMOVE, CONTAINS };

} // namespace

std::span<const mvValueMember> arrayMembers() { return ARRAY_MEMBERS; }

mvVariant* mvVArray::callMethod(const std::string& name, mvBlock*, const mvArgList& args) {
    switch (findValueMember(ARRAY_MEMBERS, name)) {
    case COUNT:
        return makeVInt(count());
    case REMOVE:
        return removeMatching(args);
    case CONTAINS:
        return makeVBool(containsAny(args));
    default:
        return nullptr;
    }
}

mvVariant* mvVArray::removeMatching(const mvArgList& args) {
    if (isReadOnly())
        return nullptr;
    for (const mvVariant* arg : args) {
        if (!isComparable(arg))
            continue;
        const int32_t wanted = arg->toInt();
        // Each element with one more reference and its place: a run index, or a map key (copied,
        // as the walk below may change the map).
        struct Entry {
            mvVariant* element;
            int32_t index;
            std::string key;
        };
        std::vector<Entry> entries;
        entries.reserve(m_run.size() + m_sparse.size());
        forEachInKeyOrder([&](mvVariant* element, int32_t index, const std::string* key) {
            entries.push_back({element->addRef(), index, key ? *key : std::string()});
        });
        for (const Entry& entry : entries) {
            if (!evaluationStep())
                break;
            if (entry.element->toInt() != wanted)
                continue;
            // Remove the element only if the walk left it in place.
            const std::string key = entry.index >= 0 ? intToText(entry.index) : entry.key;
            mvVariant** slot = findSlot(key);
            if (slot && *slot == entry.element)
                removeKey(key);
            break;
        }
        for (const Entry& entry : entries)
            entry.element->release();
    }
    return nullptr;
}

bool mvVArray::containsAny(const mvArgList& args) const {
    bool found = false;
    for (const mvVariant* arg : args) {
        if (!isComparable(arg))
            continue;
        const int32_t wanted = arg->toInt();
        std::vector<mvVariant*> elements = snapshot();
        found = std::any_of(elements.begin(), elements.end(), [wanted](const mvVariant* element) {
            return evaluationStep() && element->toInt() == wanted;
        });
        releaseAll(elements);
        if (found)
            break;
    }
    return found;
}

// --- elements --------------------------------------------------------------------------------

mvVariant** mvVArray::findSlot(std::string_view key) {
    int32_t index = 0;
    if (parseIndexKey(key, index) && index < runLength())
        return &m_run[static_cast<size_t>(index)];
    auto it = m_sparse.find(key);
    return it == m_sparse.end() ? nullptr : &it->second;
}

mvVariant* mvVArray::getItem(const std::string& key) {
    mvVariant** slot = findSlot(key);
    return slot ? (*slot)->addRef() : nullptr;
}

mvVariant* mvVArray::getItemAt(int32_t index) {
    if (index >= 0 && index < runLength())
        return m_run[static_cast<size_t>(index)]->addRef();
    return m_sparse.empty() ? nullptr : getItem(intToText(index));
}

void mvVArray::setItemAt(int32_t index, mvVariant* value) {
    if (!isReadOnly() && value && acceptsNesting(value))
        storeAt(index, value);
}

void mvVArray::append(mvVariant* value) {
    if (!isReadOnly() && value && acceptsNesting(value))
        storeAt(count(), value);
}

bool mvVArray::acceptsNesting(const mvVariant* value) {
    if (value->plainKind() != VT_NONE)
        return true; // a bool, int or float: the common case, without a virtual call
    const auto* array = value->typeId() == VT_ARRAY ? static_cast<const mvVArray*>(value) : nullptr;
    if (!array || array->m_depth < DEPTH_LIMIT)
        return true;
    languageSeam().reportError(mvArrayStorePlace::current(), MSG_TOO_DEEP);
    return false;
}

void mvVArray::doSetItem(const std::string& key, mvVariant* value) {
    if (!acceptsNesting(value))
        return;
    int32_t index = 0;
    if (parseIndexKey(key, index))
        storeAt(index, value);
    else
        storeInMap(key, value);
}

mvVariant* mvVArray::holdingOf(mvVariant* value) {
    mvVariant* held = value == this ? value->clone() : value->adoptOrClone();
    if (held->plainKind() == VT_NONE && held->typeId() == VT_ARRAY)
        m_depth = std::max(m_depth, static_cast<const mvVArray*>(held)->m_depth + 1);
    return held;
}

void mvVArray::replaceSlot(mvVariant*& slot, mvVariant* value) {
    if (slot == value)
        return; // storing an element under its own key keeps it
    mvVariant* old = slot;
    slot = holdingOf(value);
    old->release();
}

void mvVArray::storeAt(int32_t index, mvVariant* value) {
    const int32_t length = runLength();
    if (index >= 0 && index < length) {
        replaceSlot(m_run[static_cast<size_t>(index)], value);
        return;
    }
    if (index != length) {
        storeInMap(intToText(index), value);
        return;
    }
    m_run.push_back(holdingOf(value));
    ++m_shape;
    // The map may hold the keys that now continue the run.
    while (!m_sparse.empty()) {
        auto next = m_sparse.find(intToText(runLength()));
        if (next == m_sparse.end())
            break;
        m_run.push_back(next->second);
        m_sparse.erase(next);
    }
}

void mvVArray::storeInMap(std::string_view key, mvVariant* value) {
    // One search serves both the lookup and the insertion.
    auto it = m_sparse.lower_bound(key);
    if (it != m_sparse.end() && it->first == key) {
        replaceSlot(it->second, value);
        return;
    }
    m_sparse.emplace_hint(it, key, holdingOf(value));
    ++m_shape;
}

void mvVArray::removeKey(const std::string& key) {
    mvVariant* removed = nullptr;
    int32_t index = 0;
    if (parseIndexKey(key, index) && index < runLength()) {
        removed = m_run[static_cast<size_t>(index)];
        // The elements after it no longer continue the run from "0".
        for (size_t i = static_cast<size_t>(index) + 1; i < m_run.size(); ++i)
            m_sparse.emplace(intToText(static_cast<int32_t>(i)), m_run[i]);
        m_run.resize(static_cast<size_t>(index));
    } else if (auto it = m_sparse.find(key); it != m_sparse.end()) {
        removed = it->second;
        m_sparse.erase(it);
    }
    if (!removed)
        return;
    ++m_shape;
    removed->release();
}

bool mvVArray::isConstant() const {
    auto constant = [](const mvVariant* element) { return element->isConstant(); };
    return std::all_of(m_run.begin(), m_run.end(), constant) &&
           std::all_of(m_sparse.begin(), m_sparse.end(),
                       [&](const auto& entry) { return constant(entry.second); });
}

void mvVArray::setReadOnly() {
    mvVariant::setReadOnly();
    for (mvVariant* element : m_run)
        element->setReadOnly();
    for (auto& entry : m_sparse)
        entry.second->setReadOnly();
}

void mvVArray::doClear() {
    // Detach first: releasing an element can run code that reads this array.
    std::vector<mvVariant*> run;
    Sparse sparse;
    run.swap(m_run);
    sparse.swap(m_sparse);
    ++m_shape;
    m_depth = 1;
    for (auto& entry : sparse)
        run.push_back(entry.second);
    releaseAll(run);
}

void mvVArray::doAssignFrom(const mvVariant& other) {
    // Copy before clearing: other may be one of this array's own elements.
    mvVArray copies;
    if (other.typeId() == VT_ARRAY)
        if (const auto* array = dynamic_cast<const mvVArray*>(&other))
            copies.cloneElementsOf(*array);
    // A copy that a halt cut short leaves this array as it was.
    if (evaluationHalted())
        return;
    doClear();
    m_run.swap(copies.m_run);
    m_sparse.swap(copies.m_sparse);
    m_depth = copies.m_depth;
}

std::vector<std::string> arrayTexts(mvVariant* value) {
    std::vector<std::string> texts;
    const mvVArray* array = asArray(value);
    if (!array) return texts;
    iterCursor* cursor = array->iterBegin();
    while (mvVariant* element = array->iterNext(cursor)) {
        texts.push_back(element->toText());
        element->release();
    }
    return texts;
}
