// The bounded walk of conversions.
#include "script/mvValueWalk.h"

#include <vector>

#include "script/mvBlock.h"
#include "script/mvRef.h"
#include "script/mvVArray.h"
#include "script/mvVMacro.h"
#include "script/mvVObject.h"
#include "script/mvWalkBounds.h"

namespace {

// Conversions of arrays, macros and objects recurse through appendValue, which sends each value to
// the array, read or plain branch. The pointer running ties nested calls together: the first Scope
// points it at its own Walk, and a Scope opened meanwhile uses that same Walk and its totals. Once
// a bound fails, the array loop stops and the recursion unwinds. The public methods then return a
// default text, nullopt or null, and the outermost Scope reports the failure as it is destroyed.
const std::string SUBJECT = "Converted value";

// The walk running, with where it began and how deep it is.
struct Walk {
    const mvBlock* place = nullptr;
    mvWalkBounds bounds;
    // Both are current depths, not totals: they are raised before descending and restored
    // afterwards.
    int32_t arrays = 0;
    int32_t reads = 0;
};

Walk* running = nullptr;

// Begins a walk, or joins the one running. The walk that began here reports the bound it
// passed once it has unwound.
class Scope {
public:
    // A joining scope drops the place it was given, so the report names the place where the outer
    // walk began.
    explicit Scope(const mvBlock* place) : m_outer(running == nullptr) {
        if (!m_outer) return;
        m_walk.place = place ? place : runningStatement();
        running = &m_walk;
    }
    ~Scope() {
        if (!m_outer) return;
        // Reset before reporting, so that a conversion made during the report would begin its own
        // walk instead of joining this finished one.
        running = nullptr;
        if (const std::string* failure = m_walk.bounds.failure())
            reportScriptError(m_walk.place, SUBJECT + *failure);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Goes through running because the m_walk of a joining scope stays unused.
    Walk& walk() const { return *running; }

private:
    const bool m_outer;
    Walk m_walk;
};

const char* failedText(mvValueWalk::Form form) { return form == mvValueWalk::TEXT ? "" : "0"; }

void appendValue(Walk& walk, std::string& out, const mvVariant& value, mvValueWalk::Form form);

void appendPlain(Walk& walk, std::string& out, const mvVariant& value, mvValueWalk::Form form) {
    const std::string text = form == mvValueWalk::TEXT ? value.toText() : value.toSourceText();
    if (walk.bounds.chargeText(text.size())) out += text;
}

void appendArray(Walk& walk, std::string& out, const mvVArray& array, mvValueWalk::Form form) {
    // Both tests come before the depth is raised and the snapshot taken, so this return has
    // nothing to undo or release.
    if (!walk.bounds.entersArray(walk.arrays + 1) || !walk.bounds.fits(array.count())) return;
    ++walk.arrays;
    const bool source = form == mvValueWalk::SOURCE_TEXT;
    // Converting an element can run script code that changes the array: its elements now.
    std::vector<mvVariant*> elements = array.snapshot();
    if (source && walk.bounds.chargeText(1)) out += '[';
    // An array of 1 and 2 gives "[1, 2]" as source text but "12" as text.
    for (size_t i = 0; i < elements.size() && !walk.bounds.failed(); ++i) {
        if (source && i > 0 && walk.bounds.chargeText(2)) out += ", ";
        appendValue(walk, out, *elements[i], form);
    }
    if (source && walk.bounds.chargeText(1)) out += ']';
    // The loop ends by its condition and not by a return, so the elements are released after a
    // failure too.
    mvVArray::releaseElements(elements);
    --walk.arrays;
}

// The text of what a read gives (a macro's value, an object's name), one read deeper.
void appendRead(Walk& walk, std::string& out, mvVariant* value, mvValueWalk::Form form) {
    const mvRef held(value);
    if (!held) {
        if (walk.bounds.chargeText(form == mvValueWalk::TEXT ? 0 : 1)) out += failedText(form);
        return;
    }
    ++walk.reads;
    appendValue(walk, out, *held.get(), form);
    --walk.reads;
}

void appendValue(Walk& walk, std::string& out, const mvVariant& value, mvValueWalk::Form form) {
    if (!walk.bounds.charge(0)) return;
    if (!mvValueWalk::walks(value)) {
        appendPlain(walk, out, value, form);
        return;
    }
    switch (value.typeId()) {
    case VT_ARRAY:
        appendArray(walk, out, static_cast<const mvVArray&>(value), form);
        return;
    case VT_MACRO:
        if (walk.bounds.takesRead(walk.reads))
            appendRead(walk, out, static_cast<const mvVMacro&>(value).valueNow(), form);
        return;
    // walks() admits three kinds and two are handled above, so the value is an object here and the
    // cast holds.
    default:
        if (walk.bounds.takesRead(walk.reads))
            appendRead(walk, out, static_cast<const mvVObject&>(value).readName(), form);
        return;
    }
}

} // namespace

std::string mvValueWalk::text(const mvVariant& value, Form form) {
    const Scope scope(nullptr);
    Walk& walk = scope.walk();
    std::string out;
    appendValue(walk, out, value, form);
    return walk.bounds.failed() ? failedText(form) : out;
}

std::optional<std::string> mvValueWalk::checkedText(const mvVariant& value, const mvBlock* place) {
    if (!walks(value)) return value.toText();
    return checkedTexts({&value}, place);
}

std::optional<std::string> mvValueWalk::checkedTexts(const std::vector<const mvVariant*>& values,
                                                     const mvBlock* place) {
    const Scope scope(place);
    Walk& walk = scope.walk();
    std::string out;
    for (const mvVariant* value : values)
        appendValue(walk, out, *value, TEXT);
    if (walk.bounds.failed()) return std::nullopt;
    return out;
}

mvVariant* mvValueWalk::settledValue(const mvVMacro& macro) {
    const Scope scope(nullptr);
    Walk& walk = scope.walk();
    // Not zero when this call joined a walk that is already reading a macro or name; restoring it
    // keeps the outer depth right.
    const int32_t outerReads = walk.reads;
    mvRef value;
    const mvVMacro* next = &macro;
    // Each value read holds the macro read after it.
    while (walk.bounds.charge(0) && walk.bounds.takesRead(walk.reads)) {
        ++walk.reads;
        // valueNow() runs before the assignment lets go of the previous value, which is what keeps
        // next alive.
        value = mvRef(next->valueNow());
        if (!value || value->typeId() != VT_MACRO) break;
        next = static_cast<const mvVMacro*>(value.get());
    }
    walk.reads = outerReads;
    return walk.bounds.failed() ? nullptr : value.take();
}
