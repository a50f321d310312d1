// The script value base: reference counting, read-only guard and the neutral defaults.
#include "script/mvVariant.h"

#include <cassert>

// The base gives script values their write guard, their fallbacks and their sharing rule. Each
// public mutator tests m_readOnly and then calls a protected hook that changes nothing unless a
// class overrides it, so a class implements just the writes its kind accepts. Sharing follows the
// reference count: makeUnique and adoptOrClone keep a value if its count is 1 and it is writable,
// and otherwise clone it.
int32_t liveVariantCount = 0;

// A value of no kind has no content: its copy is another value of no kind.
mvVariant* mvVariant::clone() { return new mvVariant(); }

mvVariant* mvVariant::makeUnique() {
    if (m_refCount == 1 && !m_readOnly)
        return this;
    // Copied before the release, which deletes this value when it is read-only with a count of 1.
    mvVariant* copy = clone();
    release();
    return copy;
}

mvVariant* mvVariant::adoptOrClone() {
    if (m_refCount == 1 && !m_readOnly) {
        // One reference stays with the creator, who still releases it, and one is the holder's. A
        // second holder then finds 2 and gets a clone.
        m_refCount = 2;
        return this;
    }
    return clone();
}

mvValueType mvVariant::typeId() const { return VT_NONE; }
bool mvVariant::toBool() const { return false; }
int32_t mvVariant::toInt() const { return 0; }
float mvVariant::toFloat() const { return 0.0f; }
std::string mvVariant::toText() const { return std::string(); }
std::string mvVariant::toSourceText() const { return "0"; }

void mvVariant::clear() {
    if (!m_readOnly)
        doClear();
}

void mvVariant::setBool(bool value) {
    if (!m_readOnly)
        doSetBool(value);
}

void mvVariant::setInt(int32_t value) {
    if (!m_readOnly)
        doSetInt(value);
}

void mvVariant::setFloat(float value) {
    if (!m_readOnly)
        doSetFloat(value);
}

void mvVariant::setText(const std::string& value) {
    if (!m_readOnly)
        doSetText(value);
}

void mvVariant::appendText(const std::string& value) {
    if (!m_readOnly)
        doAppendText(value);
}

void mvVariant::assignFrom(const mvVariant* other) {
    assert(other);
    // Stopping self-assignment here lets a hook overwrite its content while reading the other
    // value.
    if (!m_readOnly && other != this)
        doAssignFrom(*other);
}

void mvVariant::setItem(const std::string& key, mvVariant* value) {
    if (!m_readOnly && value)
        doSetItem(key, value);
}

iterCursor* mvVariant::iterBegin() const { return nullptr; }
int32_t mvVariant::count() const { return 0; }
mvVariant* mvVariant::iterNext(iterCursor*& /*cursor*/) const { return nullptr; }

mvVariant* mvVariant::callMethod(const std::string&, mvBlock*, const mvArgList&) {
    return nullptr;
}

void mvVariant::setProperty(const std::string&, mvVariant*, mvBlock*) {}
mvVariant* mvVariant::getItem(const std::string&) { return nullptr; }
bool mvVariant::isConstant() const { return true; }
void mvVariant::setReadOnly() { m_readOnly = true; }

void mvVariant::doClear() {}
void mvVariant::doSetBool(bool) {}
void mvVariant::doSetInt(int32_t) {}
void mvVariant::doSetFloat(float) {}
void mvVariant::doSetText(const std::string&) {}
size_t mvVariant::textLength() const { return toText().size(); }

// Appending "c" to "ab" becomes a doSetText of "abc", so a kind that ignores texts ignores appends
// too.
void mvVariant::doAppendText(const std::string& value) { doSetText(toText() + value); }
void mvVariant::doAssignFrom(const mvVariant&) {}
void mvVariant::doSetItem(const std::string&, mvVariant*) {}
