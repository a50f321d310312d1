// Limits that keep any script text from exhausting the engine: nested calls, parser nesting,
// stack space, and an optional evaluation step budget that a host (the fuzzer) can set.
#pragma once

#include "script/mvBlock.h"
#include "script/mvFastValue.h"
#include "script/mvRef.h"

#include <cstddef>
#include <cstdint>

// Nested script calls, event dispatches, eval/include texts and macro reads at one time.
constexpr int32_t MAX_CALL_DEPTH = 1000;
// Nested parentheses, bodies, calls, arrays and right-grouping operators in one parse.
constexpr int32_t MAX_PARSE_DEPTH = 200;
// Longest string value, in bytes (as the largest file read whole).
constexpr size_t MAX_STRING_LENGTH = size_t(1) << 28;
// Most elements of one array.
constexpr int32_t MAX_ARRAY_COUNT = int32_t(1) << 24;

constexpr const char* MSG_STACK_OVERFLOW = "Stack overflow";


namespace mvLimitsDetail {
// Lowest frame address with a safe reserve left on the main thread's stack (scripts run there).
extern uintptr_t stackLimit;
mvVariant* reportStackOverflow(const mvBlock* node);
extern int32_t callDepth;
// Set by an overflow; every nested evaluation then gives null until the outermost one returns,
// so a function that calls itself twice cannot retry the overflow exponentially often.
extern bool overflowing;
extern bool halted;
// The refused entry of a call guard: records a new overflow's report; always false.
bool refuseCall(const mvBlock* node);
// The outermost evaluation returned: ends the overflow and delivers its report, now that the
// stack has room for "errorMsg" handlers.
void endOverflow();
} // namespace mvLimitsDetail

// The stack pointer. Read directly where the instruction set is known: __builtin_frame_address
// would make every evaluating function set up a frame pointer.
inline uintptr_t stackPointer() {
    uintptr_t pointer;
#if defined(__x86_64__)
    asm volatile("mov %%rsp, %0" : "=r"(pointer));
#elif defined(__aarch64__)
    asm volatile("mov %0, sp" : "=r"(pointer));
#else
    pointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
    return pointer;
}

// True when less than a safe reserve of the stack is left.
inline bool isStackLow() { return stackPointer() < mvLimitsDetail::stackLimit; }

// Evaluates a child node. Trees may be deeper than any fixed limit (a long chain of operators),
// so with the stack nearly used up this reports "Stack overflow" on the node and gives null.
inline mvVariant* evaluateChild(mvBlock* node) {
    if (isStackLow())
        return mvLimitsDetail::reportStackOverflow(node);
    return node->evaluate();
}

inline mvFastValue evaluateChildFast(mvBlock* node) {
    if (isStackLow())
        return mvFastValue(mvLimitsDetail::reportStackOverflow(node));
    return node->evaluateFast();
}

// The value of a node (absent: none), owned by the caller.
inline mvRef evaluateRef(mvBlock* node) { return mvRef(node ? evaluateChild(node) : nullptr); }

// Entered around every nested evaluation (a call, eval, include, a macro read). When the depth
// limit is reached, `entered()` is false: the caller gives null instead of running. After an
// overflow every nested evaluation gives null until the outermost one returns; then "Too many
// nested calls (limit is 1000)" (or "Stack overflow" when the stack ran low) is reported on the
// refused node, so "errorMsg" handlers can run.
class mvCallGuard {
public:
    explicit mvCallGuard(const mvBlock* node);
    ~mvCallGuard() {
        if (--mvLimitsDetail::callDepth == 0 && mvLimitsDetail::overflowing)
            mvLimitsDetail::endOverflow();
    }
    mvCallGuard(const mvCallGuard&) = delete;
    mvCallGuard& operator=(const mvCallGuard&) = delete;
    bool entered() const { return m_entered; }

private:
    bool m_entered;
};

inline mvCallGuard::mvCallGuard(const mvBlock* node) {
    using namespace mvLimitsDetail;
    ++callDepth;
    m_entered = (!overflowing && !halted && callDepth <= MAX_CALL_DEPTH && !isStackLow()) ||
                refuseCall(node);
}

// Evaluation budget. Without a hook every step passes. With one, the hook is asked every
// `interval` steps whether evaluation may go on; once it says no, evaluation is halted: loops
// end, calls give null and statement lists stop, until resetEvaluationHalt().
using mvBudgetHook = bool (*)();
void setEvaluationBudgetHook(mvBudgetHook hook, int32_t interval);
void resetEvaluationHalt();
// Makes the next step ask the hook (after a pause of the halt: the hook says no at once).
void haltEvaluationSoon();

namespace mvLimitsDetail {
extern int32_t stepsLeft;
bool refillSteps();
} // namespace mvLimitsDetail

// One step of evaluation (a statement, a loop pass, a call); false once evaluation is halted.
inline bool evaluationStep() {
    return --mvLimitsDetail::stepsLeft > 0 || mvLimitsDetail::refillSteps();
}

// Bytes of text copied, or elements of a value visited, that count as one step: what one
// statement does to a large value (a copy, a concatenation, a conversion, a file's text) is
// charged by its size, so the budget hook is asked every few megabytes however few statements
// run, and a signal stops a loop over large values as soon as one over small ones.
constexpr size_t WORK_UNITS_PER_STEP = 1024;

// Takes `steps` steps at once; false once evaluation is halted.
inline bool evaluationSteps(size_t steps) {
    using mvLimitsDetail::stepsLeft;
    if (stepsLeft > 0 && steps < size_t(stepsLeft)) {
        stepsLeft -= int32_t(steps);
        return true;
    }
    return mvLimitsDetail::refillSteps();
}

// Charges work of `units` bytes or elements before (or while) it is done; false once evaluation
// is halted, when the work should stop: its statement gives no value and the run ends after it.
inline bool evaluationWork(size_t units) { return evaluationSteps(units / WORK_UNITS_PER_STEP); }

// True once evaluation is halted (a signal, or the host's budget ran out); loops that run no
// script steps of their own (handler dispatch, element walks) stop on it.
inline bool evaluationHalted() { return mvLimitsDetail::halted; }

namespace mvLimitsDetail {
// The reports behind the checks below; false.
bool reportStringTooLong(const mvBlock* node);
bool reportArrayTooLarge(const mvBlock* node);
} // namespace mvLimitsDetail

// False, after reporting "String too long (limit is 268435456 bytes)" on node, when a string of
// `length` bytes would pass MAX_STRING_LENGTH: the operation then makes no string. Runs on every
// string append, so the test stays inline.
inline bool checkStringLength(const mvBlock* node, size_t length) {
    return length <= MAX_STRING_LENGTH || mvLimitsDetail::reportStringTooLong(node);
}

// False, after reporting "Array too large (limit is 16777216 elements)" on node, when an array
// of `count` elements would pass MAX_ARRAY_COUNT: the element is not stored.
inline bool checkArrayCount(const mvBlock* node, int64_t count) {
    return count <= MAX_ARRAY_COUNT || mvLimitsDetail::reportArrayTooLarge(node);
}
