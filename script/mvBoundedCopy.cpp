// Copies of script values bounded by what they make.
#include "script/mvBoundedCopy.h"

#include <vector>

#include "script/mvBlock.h"
#include "script/mvGameSpace.h"
#include "script/mvLimits.h"
#include "script/mvRef.h"
#include "script/mvVArray.h"
#include "script/mvVMacro.h"
#include "script/mvValueFactory.h"

namespace {

// What each purpose's reports name.
const char* subjectOf(mvBoundedCopy::Purpose purpose) {
    return purpose == mvBoundedCopy::GAME_EDGE ? "Value passed to or from a game script"
                                               : "Value of a macro argument";
}

} // namespace

mvVariant* mvBoundedCopy::separate(mvVariant* value, mvGameSpace* game) {
    m_game = game;
    return finish(copy(value, 0, 0));
}

mvVariant* mvBoundedCopy::settle(mvVariant* value) {
    m_game = nullptr;
    return finish(copy(value, 0, 0));
}

mvVariant* mvBoundedCopy::finish(mvVariant* result) {
    if (!m_bounds.failed()) return result;
    if (result) result->release();
    if (m_bounds.failure() && !m_reported) {
        m_reported = true;
        reportScriptError(m_place, subjectOf(m_purpose) + *m_bounds.failure());
    }
    return nullptr;
}

mvVariant* mvBoundedCopy::copy(mvVariant* value, int32_t level, int32_t macros) {
    if (m_bounds.failed()) return nullptr;
    switch (value->typeId()) {
    case VT_ARRAY:
        return copyArray(value, level + 1, macros);
    case VT_MACRO:
        return copyMacro(value, level, macros);
    default:
        return copyPlain(value);
    }
}

mvVariant* mvBoundedCopy::copyArray(mvVariant* array, int32_t level, int32_t macros) {
    // The copy could not be kept in an array, nor walked without running out of stack.
    if (!m_bounds.entersArray(level) || !m_bounds.fits(1 + int64_t(array->count())) ||
        !m_bounds.charge(0))
        return nullptr;
    mvVArray* source = asArray(array);
    mvRef result(makeVArray());
    mvVArray* target = asArray(result.get());
    // The places are taken first: reading a macro runs script code, which may change the array.
    // Elements of the run from "0" come in key order ("10" before "2") and are stored once all
    // are copied, in index order, so that the copy keeps them in a run too.
    std::vector<mvRef> run;
    run.reserve(static_cast<size_t>(source->count()));
    for (const mvVArray::Place& place : source->places()) {
        const mvRef element(source->getItemAt(place));
        if (!element) continue;
        mvRef elementCopy(copy(element.get(), level, macros));
        if (m_bounds.failed()) return nullptr;
        if (place.index < 0) {
            target->setItem(place.key, elementCopy.get());
            continue;
        }
        const auto index = static_cast<size_t>(place.index);
        if (run.size() <= index) run.resize(index + 1);
        run[index] = std::move(elementCopy);
    }
    // Each copy is held nowhere else, so the array keeps it as it is.
    for (size_t index = 0; index < run.size(); ++index)
        if (run[index]) target->setItemAt(static_cast<int32_t>(index), run[index].get());
    return result.take();
}

mvVariant* mvBoundedCopy::copyMacro(mvVariant* value, int32_t level, int32_t macros) {
    const auto* macro = static_cast<const mvVMacro*>(value);
    if (m_game) {
        if (!m_bounds.charge(0)) return nullptr;
        return macro->separateCopy(mvGameRights{m_game->weak_from_this(), true});
    }
    if (!m_bounds.takesReadQuietly(macros)) return noValue();
    const mvRef now(macro->valueNow());
    if (!now) return noValue();
    // In the place of the macro: an array it gives is as deep as the macro.
    return copy(now.get(), level, macros + 1);
}

mvVariant* mvBoundedCopy::copyPlain(mvVariant* value) {
    if (!m_bounds.charge(value->typeId() == VT_STRING ? value->textLength() : 0)) return nullptr;
    if (mvVariant* copy = value->clone()) return copy;
    return new mvVariant();
}

mvVariant* mvBoundedCopy::noValue() {
    if (!m_bounds.charge(0)) return nullptr;
    return new mvVariant();
}
