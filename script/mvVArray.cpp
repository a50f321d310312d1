// Script arrays.
#include "script/mvVArray.h"

#include <algorithm>
#include <limits>

#include "script/mvValueFactory.h"

namespace {

// Arguments of "remove" and "contains" take part only when they are ints, objects or scripts.
bool isComparable(const mvVariant* arg) {
    if (!arg)
        return false;
    const mvValueType type = arg->typeId();
    return type == VT_INT || type == VT_OBJECT || type == VT_SCRIPT;
}

} // namespace

mvVArray::mvVArray(const Elements& elements) {
    for (const auto& [key, element] : elements)
        if (mvVariant* copy = element->clone())
            m_elements.emplace(key, copy);
}

mvVArray::~mvVArray() { doClear(); }

mvVariant* mvVArray::clone() { return new mvVArray(m_elements); }

mvVArray::Snapshot mvVArray::snapshot() const {
    Snapshot elements;
    elements.reserve(m_elements.size());
    for (const auto& [key, element] : m_elements)
        elements.emplace_back(key, element->addRef());
    return elements;
}

void mvVArray::releaseSnapshot(Snapshot& elements) {
    for (auto& entry : elements)
        entry.second->release();
    elements.clear();
}

std::string mvVArray::toText() const {
    Snapshot elements = snapshot();
    std::string text;
    for (const auto& entry : elements)
        text += entry.second->toText();
    releaseSnapshot(elements);
    return text;
}

std::string mvVArray::toSourceText() const {
    Snapshot elements = snapshot();
    std::string text = "[";
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += elements[i].second->toSourceText();
    }
    releaseSnapshot(elements);
    return text + "]";
}

iterCursor* mvVArray::iterBegin() const {
    auto* cursor = new iterCursor;
    if (m_elements.empty())
        cursor->atEnd = true;
    else
        cursor->key = m_elements.begin()->first;
    return cursor;
}

int32_t mvVArray::count() const {
    return static_cast<int32_t>(
        std::min<size_t>(m_elements.size(), std::numeric_limits<int32_t>::max()));
}

mvVariant* mvVArray::iterNext(iterCursor*& cursor) const {
    if (!cursor)
        return nullptr;
    // The element under the cursor, or the one after it when it has been removed.
    auto it = cursor->atEnd ? m_elements.end() : m_elements.lower_bound(cursor->key);
    if (it == m_elements.end()) {
        delete cursor;
        cursor = nullptr;
        return nullptr;
    }
    mvVariant* element = it->second->addRef();
    if (++it == m_elements.end())
        cursor->atEnd = true;
    else
        cursor->key = it->first;
    return element;
}

mvVariant* mvVArray::callMethod(const std::string& name, mvBlock*, const mvArgList& args) {
    if (name == "count")
        return makeVInt(count());
    if (name == "remove")
        return removeMatching(args);
    if (name == "contains")
        return makeVBool(containsAny(args));
    return nullptr;
}

mvVariant* mvVArray::removeMatching(const mvArgList& args) {
    if (isReadOnly())
        return nullptr;
    for (const mvVariant* arg : args) {
        if (!isComparable(arg))
            continue;
        const int32_t wanted = arg->toInt();
        Snapshot elements = snapshot();
        for (const auto& [key, element] : elements) {
            if (element->toInt() != wanted)
                continue;
            // Remove the element only if the walk left it in place.
            auto it = m_elements.find(key);
            if (it != m_elements.end() && it->second == element) {
                it->second->release();
                m_elements.erase(it);
            }
            break;
        }
        releaseSnapshot(elements);
    }
    return nullptr;
}

bool mvVArray::containsAny(const mvArgList& args) const {
    bool found = false;
    for (const mvVariant* arg : args) {
        if (!isComparable(arg))
            continue;
        const int32_t wanted = arg->toInt();
        Snapshot elements = snapshot();
        found = std::any_of(elements.begin(), elements.end(),
                            [wanted](const auto& entry) { return entry.second->toInt() == wanted; });
        releaseSnapshot(elements);
        if (found)
            break;
    }
    return found;
}

mvVariant* mvVArray::getItem(const std::string& key) {
    auto it = m_elements.find(key);
    return it == m_elements.end() ? nullptr : it->second->addRef();
}

bool mvVArray::isConstant() const {
    return std::all_of(m_elements.begin(), m_elements.end(),
                       [](const auto& entry) { return entry.second->isConstant(); });
}

void mvVArray::setReadOnly() {
    mvVariant::setReadOnly();
    for (auto& entry : m_elements)
        entry.second->setReadOnly();
}

void mvVArray::doClear() {
    // Detach first: releasing an element can run code that reads this array.
    Elements elements;
    elements.swap(m_elements);
    for (auto& entry : elements)
        entry.second->release();
}

void mvVArray::doAssignFrom(const mvVariant& other) {
    // Copy before clearing: other may be one of this array's own elements.
    Elements copies;
    if (other.typeId() == VT_ARRAY)
        if (const auto* array = dynamic_cast<const mvVArray*>(&other))
            for (const auto& [key, element] : array->m_elements)
                if (mvVariant* copy = element->clone())
                    copies.emplace(key, copy);
    doClear();
    m_elements.swap(copies);
}

void mvVArray::doSetItem(const std::string& key, mvVariant* value) {
    // One search serves both the lookup and the insertion (appends are the common case).
    auto it = m_elements.lower_bound(key);
    const bool found = it != m_elements.end() && it->first == key;
    if (found && it->second == value)
        return; // storing an element under its own key keeps it
    // An array never holds itself: that would be a cycle no release could free.
    mvVariant* held = value == this ? value->clone() : value->adoptOrClone();
    if (!found) {
        m_elements.emplace_hint(it, key, held);
        return;
    }
    mvVariant* old = it->second;
    it->second = held;
    old->release();
}
