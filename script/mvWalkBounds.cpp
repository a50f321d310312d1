// The bounds of walks over script values.
#include "script/mvWalkBounds.h"

#include "script/mvVArray.h"

// Decides when a walk must stop and keeps the first refusal for good. Once m_failed is set, the
// checks refuse at once and count nothing more, so a caller may go on asking without harm. A
// passed bound also leaves its text in m_failure, while a halted evaluation sets m_failed alone
// and so ends the walk without a report.
const std::string mvWalkBounds::TOO_MANY_VALUES =
    " too large (limit is " + std::to_string(COPY_VALUE_LIMIT) + " values)";
const std::string mvWalkBounds::TOO_MUCH_TEXT =
    " too large (limit is " + std::to_string(COPY_TEXT_LIMIT) + " bytes of text)";
const std::string mvWalkBounds::TOO_DEEP =
    " nested too deep (limit is " + std::to_string(mvVArray::DEPTH_LIMIT) + " levels of arrays)";
const std::string mvWalkBounds::MACROS_TOO_DEEP =
    " nested too deep (limit is " + std::to_string(SETTLED_MACRO_DEPTH) + " levels of macros)";
const std::string mvWalkBounds::TOO_MANY_READS =
    " too large (limit is " + std::to_string(SETTLED_MACRO_READS) + " macro reads)";

bool mvWalkBounds::fits(int64_t count) {
    // Only asks, and adds nothing to m_values: with 999990 values counted, a count of 10 fits and
    // 11 ends the walk.
    return !m_failed && (m_values + count <= COPY_VALUE_LIMIT || fail(TOO_MANY_VALUES));
}

bool mvWalkBounds::entersArray(int32_t level) {
    return !m_failed && ((level <= mvVArray::DEPTH_LIMIT && !isStackLow()) || fail(TOO_DEEP));
}

bool mvWalkBounds::takesRead(int32_t level) {
    if (takesReadQuietly(level)) return true;
    // The quiet check gives no reason, so the level is tested again to choose the report. After an
    // earlier failure the first report stays.
    return !m_failed && fail(level >= SETTLED_MACRO_DEPTH ? MACROS_TOO_DEEP : TOO_MANY_READS);
}

bool mvWalkBounds::takesReadQuietly(int32_t level) {
    if (m_failed || level >= SETTLED_MACRO_DEPTH || m_reads >= SETTLED_MACRO_READS) return false;
    ++m_reads;
    return true;
}

bool mvWalkBounds::fail(const std::string& bound) {
    m_failed = true;
    // Keeps the address and not a copy, so bound must outlive the walk, as the static texts do.
    m_failure = &bound;
    return false;
}

bool mvWalkBounds::takeTextSteps(size_t steps) {
    if (evaluationSteps(steps)) return true;
    m_failed = true;
    return false;
}
