// Call depth, stack space and evaluation budget.
#include "script/mvLimits.h"

#include "script/mvBlock.h"

#include <pthread.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Stack left for the deepest evaluation between two checks (a body nested MAX_PARSE_DEPTH deep)
// and for the builtins and hooks it calls.
constexpr uintptr_t stackReserve = 1024 * 1024;

constexpr int32_t unlimitedSteps = INT32_MAX;
mvBudgetHook budgetHook = nullptr;
int32_t budgetInterval = unlimitedSteps;

uintptr_t mainStackLimit() {
    uintptr_t limit = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &base, &size) == 0)
            limit = reinterpret_cast<uintptr_t>(base) + std::min<uintptr_t>(stackReserve, size / 2);
        pthread_attr_destroy(&attr);
    }
    return limit;
}

} // namespace

namespace mvLimitsDetail {

int32_t callDepth = 0;
bool overflowing = false;
bool halted = false;

// The report of the running overflow, delivered once the stack has unwound.
std::string overflowReport;

bool refuseCall(const mvBlock* node) {
    if (overflowing || halted)
        return false;
    overflowing = true;
    const std::string message =
        callDepth > MAX_CALL_DEPTH
            ? "Too many nested calls (limit is " + std::to_string(MAX_CALL_DEPTH) + ")"
            : std::string(MSG_STACK_OVERFLOW);
    overflowReport = scriptErrorText(node, node ? node->getLine() : 0, message);
    return false;
}

void endOverflow() {
    overflowing = false;
    const std::string report = std::exchange(overflowReport, {});
    if (report.empty())
        return;
    // An overflow that did not unwind through calls (a macro whose value holds the macro, read
    // as text) ends with the stack still low.
    if (isStackLow())
        writeScriptErrorToStandardError(report);
    else
        deliverScriptError(report);
}

// Computed when the program starts, on the main thread.
uintptr_t stackLimit = mainStackLimit();

mvVariant* reportStackOverflow(const mvBlock* node) {
    // Inside a call the report waits, as an overflow of calls does, until the stack has room
    // for "errorMsg" handlers again.
    if (callDepth > 0)
        refuseCall(node);
    else
        reportScriptError(node, MSG_STACK_OVERFLOW);
    return nullptr;
}

int32_t stepsLeft = unlimitedSteps;

bool refillSteps() {
    if (halted) {
        stepsLeft = 0;
        return false;
    }
    if (budgetHook && !budgetHook()) {
        halted = true;
        stepsLeft = 0;
        return false;
    }
    stepsLeft = budgetInterval;
    return true;
}

} // namespace mvLimitsDetail

bool mvLimitsDetail::reportStringTooLong(const mvBlock* node) {
    reportScriptError(node,
                      "String too long (limit is " + std::to_string(MAX_STRING_LENGTH) + " bytes)");
    return false;
}

bool mvLimitsDetail::reportArrayTooLarge(const mvBlock* node) {
    reportScriptError(node,
                      "Array too large (limit is " + std::to_string(MAX_ARRAY_COUNT) + " elements)");
    return false;
}

void setEvaluationBudgetHook(mvBudgetHook hook, int32_t interval) {
    budgetHook = hook;
    budgetInterval = hook ? std::max(interval, 1) : unlimitedSteps;
    mvLimitsDetail::stepsLeft = budgetInterval;
}

void haltEvaluationSoon() { mvLimitsDetail::stepsLeft = 0; }

void resetEvaluationHalt() {
    mvLimitsDetail::halted = false;
    mvLimitsDetail::stepsLeft = budgetInterval;
}

