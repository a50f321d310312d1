// Block tree base, statement lists and the script error reporter.
#include "script/mvBlock.h"

#include "platform/mvSystem.h"
#include "script/mvFastValue.h"
#include "script/mvLimits.h"
#include "script/mvScript.h"
#include "script/mvVariant.h"

#include <cstdio>
#include <type_traits>

int32_t liveBlockCount = 0;

namespace {

mvScriptErrorHook errorHook = showScriptError;
// Reports that are running right now; a hook that fires script handlers can report again.
int reportDepth = 0;
uint64_t errorCount = 0;
// Beyond this many nested reports the text goes to standard error instead of the hook.
constexpr int maxReportDepth = 4;

} // namespace

mvBlock::mvBlock(mvBlock* parent) {
    ++liveBlockCount;
    mvBlock::setParent(parent);
}

mvBlock::~mvBlock() { --liveBlockCount; }

mvVariant* mvBlock::evaluate() {
    reportScriptError(this, "Statement not readable");
    return nullptr;
}

mvFastValue mvBlock::evaluateFast() { return mvFastValue(evaluate()); }

mvFastValue mvBlock::assignFast(mvFastValue value) {
    assign(value.get());
    return value;
}

void mvBlock::assign(mvVariant* value) {
    if (!value)
        return;
    mvVariant* target = evaluate();
    if (!target)
        return;
    // A value held elsewhere as well takes the new content in place, so its holders see it.
    if (target->refCount() > 1 && !target->isReadOnly())
        target->assignFrom(value);
    else
        reportScriptError(this, "Target not assignable");
    target->release();
}

void mvBlock::setParent(mvBlock* parent) {
    m_parent = parent;
    m_script = parent ? parent->getScript() : nullptr;
}

bool mvBlock::isConstant() const { return false; }

void deleteNode(mvBlock* node) {
    static std::vector<mvBlock*> pending;
    static bool draining = false;
    if (!node)
        return;
    pending.push_back(node);
    if (draining)
        return;
    draining = true;
    while (!pending.empty()) {
        mvBlock* next = pending.back();
        pending.pop_back();
        delete next;
    }
    draining = false;
}

mvMultiBlock::~mvMultiBlock() { deleteChildren(); }

void mvMultiBlock::deleteChildren() {
    while (!m_children.empty()) {
        deleteNode(m_children.back());
        m_children.pop_back();
    }
}

mvVariant* mvMultiBlock::evaluate() { return evaluateChildren(); }

mvVariant* mvMultiBlock::evaluateChildren() { return evaluateChildrenFast().take(); }

namespace {

// Names the statement running while it lives, and the enclosing one again afterwards.
class RunningStatement {
public:
    RunningStatement() : m_outer(mvBlockDetail::runningStatement) {}
    ~RunningStatement() { mvBlockDetail::runningStatement = m_outer; }
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;
    void set(const mvBlock* statement) { mvBlockDetail::runningStatement = statement; }

private:
    const mvBlock* const m_outer;
};

// Notes nothing: a loop's body leaves its loop noted.
struct Unnoted {
    void set(const mvBlock*) {}
};

} // namespace

// Inlined into both callers even unoptimised: a frame more on every nested statement list would
// leave less of the stack to nested calls.
template <bool NOTED>
[[gnu::always_inline]] inline mvFastValue mvMultiBlock::runChildren() {
    mvFastValue result;
    mvScript* script = getScript();
    std::conditional_t<NOTED, RunningStatement, Unnoted> running;
    // By index: a statement may replace the list it stands in (mvScript::appendText).
    for (size_t i = 0; i < m_children.size() && evaluationStep(); ++i) {
        result.reset();
        running.set(m_children[i]);
        result = evaluateChildFast(m_children[i]);
        if (script->getControlState() > CS_NORMAL)
            break;
    }
    return result;
}

mvFastValue mvMultiBlock::evaluateChildrenFast() { return runChildren<true>(); }

mvFastValue mvMultiBlock::evaluateBodyFast() { return runChildren<false>(); }

std::string scriptErrorText(const mvBlock* node, int32_t line, const std::string& message) {
    std::string text = "Scripting error";
    if (node && node->getScript()) {
        const uint32_t bits = static_cast<uint32_t>(line);
        const std::string& file = node->getScript()->getFileName();
        text += (bits & 0x80000000u) ? " in file included by \"" : " in \"";
        text += file;
        text += "\" at line ";
        text += std::to_string((bits & 0x7FFFFFFFu) + 1);
    }
    text += '\n';
    text += message;
    return text;
}

void reportScriptError(const mvBlock* node, const std::string& message) {
    deliverScriptError(scriptErrorText(node, node ? node->getLine() : 0, message));
}

void reportScriptErrorAt(const mvBlock* node, int32_t line, const std::string& message) {
    deliverScriptError(scriptErrorText(node, line, message));
}

void deliverScriptError(const std::string& text) {
    if (reportDepth >= maxReportDepth) {
        writeScriptErrorToStandardError(text);
        return;
    }
    ++errorCount;
    ++reportDepth;
    errorHook(text);
    --reportDepth;
}

void writeScriptErrorToStandardError(const std::string& text) {
    ++errorCount;
    std::fprintf(stderr, "%s\n", text.c_str());
}

uint64_t scriptErrorCount() { return errorCount; }

void setScriptErrorHook(mvScriptErrorHook hook) { errorHook = hook ? hook : showScriptError; }

mvScriptErrorHook scriptErrorHook() { return errorHook; }

void showScriptError(const std::string& text) { showMessage(text, "Error"); }
