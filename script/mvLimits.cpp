// Call depth, stack space and evaluation budget.
#include "script/mvLimits.h"

#include "script/mvBlock.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace {

// Stack left for the deepest evaluation between two checks (a body nested MAX_PARSE_DEPTH deep)
// and for the builtins and hooks it calls.
constexpr uintptr_t stackReserve = 1024 * 1024;

int32_t callDepth = 0;
// Set by an overflow; every nested evaluation then gives null until the outermost one returns,
// so a function that calls itself twice cannot retry the overflow exponentially often.
bool overflowing = false;

constexpr int32_t unlimitedSteps = INT32_MAX;
mvBudgetHook budgetHook = nullptr;
int32_t budgetInterval = unlimitedSteps;
bool halted = false;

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

mvCallGuard::mvCallGuard(const mvBlock* node) {
    ++callDepth;
    m_entered = !overflowing && !isEvaluationHalted();
    if (m_entered && callDepth > MAX_CALL_DEPTH) {
        overflowing = true;
        m_entered = false;
        reportScriptError(node,
                          "Too many nested calls (limit is " + std::to_string(MAX_CALL_DEPTH) + ")");
    } else if (m_entered && isStackLow()) {
        overflowing = true;
        m_entered = false;
        mvLimitsDetail::reportStackOverflow(node);
    }
}

mvCallGuard::~mvCallGuard() {
    if (--callDepth == 0)
        overflowing = false;
}

namespace mvLimitsDetail {

// Computed when the program starts, on the main thread.
uintptr_t stackLimit = mainStackLimit();

mvVariant* reportStackOverflow(const mvBlock* node) {
    reportScriptError(node, "Stack overflow");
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

void setEvaluationBudgetHook(mvBudgetHook hook, int32_t interval) {
    budgetHook = hook;
    budgetInterval = hook ? std::max(interval, 1) : unlimitedSteps;
    mvLimitsDetail::stepsLeft = budgetInterval;
}

void resetEvaluationHalt() {
    halted = false;
    mvLimitsDetail::stepsLeft = budgetInterval;
}

bool isEvaluationHalted() { return halted; }
