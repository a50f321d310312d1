// The bounds of every walk over script values: a copy that shares nothing (mvBoundedCopy.h) and
// a conversion's walk (mvValueWalk.h). A walk counts what it visits or makes, a part reached
// again as often as it is reached, and ends at the first bound it passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/mvFastValue.h"
#include "script/mvLimits.h"

// Most values one walk visits or makes: arrays, their elements, and the values its macros give.
constexpr int32_t COPY_VALUE_LIMIT = 1000000;
// Most bytes of text one walk makes, over all its strings.
constexpr size_t COPY_TEXT_LIMIT = size_t(1) << 26;
// Most macros (and object names) one walk reads inside one another's values, and in all.
constexpr int32_t SETTLED_MACRO_DEPTH = 64;
constexpr int32_t SETTLED_MACRO_READS = 10000;

class mvWalkBounds {
public:
    // The bounds, as the reports of the walks that pass them end.
    static const std::string TOO_MANY_VALUES;
    static const std::string TOO_MUCH_TEXT;
    static const std::string TOO_DEEP;
    static const std::string MACROS_TOO_DEEP;
    static const std::string TOO_MANY_READS;

    // Counts one value of `bytes` bytes of text, and takes an evaluation step; false when that
    // passes a bound or evaluation is halted (which ends the walk quietly, as it ends a loop).
    MV_FAST_INLINE bool charge(size_t bytes) {
        if (m_failed) return false;
        if (!evaluationStep()) {
            m_failed = true;
            return false;
        }
        if (++m_values > COPY_VALUE_LIMIT) return fail(TOO_MANY_VALUES);
        return chargeText(bytes);
    }
    // Counts `bytes` more bytes of text made beside the values (separators); false past the
    // bound or once evaluation is halted. The walk's text is charged to the evaluation budget a
    // step for every WORK_UNITS_PER_STEP bytes it makes in all, so a short text costs no call.
    MV_FAST_INLINE bool chargeText(size_t bytes) {
        if (m_failed) return false;
        if (bytes > COPY_TEXT_LIMIT - m_bytes) return fail(TOO_MUCH_TEXT);
        const size_t before = m_bytes;
        m_bytes += bytes;
        const size_t steps = m_bytes / WORK_UNITS_PER_STEP - before / WORK_UNITS_PER_STEP;
        return steps == 0 || takeTextSteps(steps);
    }
    // False, ending the walk, when `count` values more cannot fit: an array's elements, each of
    // which makes at least one value, fail before their walk.
    bool fits(int64_t count);
    // False, ending the walk, when an array `level` levels deep cannot be walked: past the
    // deepest array, or with the stack nearly used up.
    bool entersArray(int32_t level);
    // Counts one read of a macro (or an object's name) `level` reads inside one another's
    // values; false, ending the walk, past either macro bound.
    bool takesRead(int32_t level);
    // The same without ending the walk: false when the read would pass a macro bound (a copy's
    // macro gives no value there).
    bool takesReadQuietly(int32_t level);
    int32_t reads() const { return m_reads; }

    bool failed() const { return m_failed; }
    // The bound passed (its report's end), or null when none was (a halt, or no failure).
    const std::string* failure() const { return m_failure; }

private:
    // Ends the walk, to be reported as the bound passed.
    bool fail(const std::string& bound);
    // Takes the steps the walk's text has come to; false, ending the walk, once evaluation is
    // halted.
    bool takeTextSteps(size_t steps);

    int64_t m_values = 0;
    size_t m_bytes = 0;
    int32_t m_reads = 0;
    bool m_failed = false;
    const std::string* m_failure = nullptr;
};
