// Base of the parsed block tree: every node evaluates itself. mvMultiBlock runs a statement list;
// the control states carry continue, break, return and exit through the tree; script errors go
// through one reporter with a replaceable output hook.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class mvFastValue;
class mvScript;
class mvVariant;

enum mvControlState : int32_t {
    CS_NORMAL = 0,
    CS_CONTINUE = 1,
    CS_BREAK = 2,
    CS_RETURN = 3,
    CS_EXIT = 4,
};

// Bit 31 of a node's line marks a line of text read by `include`.
constexpr int32_t LINE_INCLUDED = INT32_MIN;

// Number of nodes alive, of every class (MVSCRIPT_BLOCKCOUNT).
extern int32_t liveBlockCount;

// Evaluation contract: evaluate() returns a new reference the caller releases, or null; a node
// that meets an error reports it with itself as location and gives null. assign() borrows its
// value and keeps it only through adoptOrClone.
class mvBlock {
public:
    explicit mvBlock(mvBlock* parent);
    virtual ~mvBlock();
    mvBlock(const mvBlock&) = delete;
    mvBlock& operator=(const mvBlock&) = delete;

    virtual mvVariant* evaluate();
    // The same evaluation for a consumer that takes an mvFastValue: nodes that compute a fresh
    // bool, int or float give it without a value object. The base wraps evaluate().
    virtual mvFastValue evaluateFast();
    virtual void assign(mvVariant* value);
    // assign() for "=": hands the value to this target and gives it back as the assignment's
    // result. A target that can take a held scalar in place stores it without boxing it.
    virtual mvFastValue assignFast(mvFastValue value);
    virtual void setParent(mvBlock* parent);
    mvBlock* getParent() const { return m_parent; }
    mvScript* getScript() const { return m_script; }
    void setLine(int32_t line) { m_line = line; }
    int32_t getLine() const { return m_line; }
    // True when evaluation always gives the same value, so the parser may fold the node.
    virtual bool isConstant() const;

protected:
    // Only the script node points to itself.
    void setScript(mvScript* script) { m_script = script; }

private:
    mvBlock* m_parent = nullptr;
    mvScript* m_script = nullptr;
    int32_t m_line = 0;
};

// A statement list; owns its children.
class mvMultiBlock : public mvBlock {
public:
    explicit mvMultiBlock(mvBlock* parent) : mvBlock(parent) {}
    ~mvMultiBlock() override;

    // Runs the children in order and stops after one that leaves a control state above
    // CS_NORMAL; gives the last child's result.
    mvVariant* evaluate() override;
    void addChild(mvBlock* child) { m_children.push_back(child); }
    size_t childCount() const { return m_children.size(); }

protected:
    // Deletes the children, the last first.
    void deleteChildren();
    // Hands the children over to the caller and empties the list.
    std::vector<mvBlock*> takeChildren() { return std::exchange(m_children, {}); }
    mvVariant* evaluateChildren();
    // Runs the children, each noted as the running statement while it runs (the enclosing note
    // is given back afterwards).
    mvFastValue evaluateChildrenFast();
    // As evaluateChildrenFast, for a loop's body: the children are not noted, so a walk begun in
    // them is reported at the loop statement, and a tight loop pays nothing for the note.
    mvFastValue evaluateBodyFast();

private:
    template <bool NOTED>
    mvFastValue runChildren();

    std::vector<mvBlock*> m_children;
};

namespace mvBlockDetail {
inline const mvBlock* runningStatement = nullptr;
} // namespace mvBlockDetail

// The statement that the innermost running statement list evaluates (a loop's body counts as its
// loop), or null outside script code: where work that no one node begins (a conversion's walk)
// is reported.
inline const mvBlock* runningStatement() { return mvBlockDetail::runningStatement; }

// Deletes a node. Called from node destructors for their children: nested calls only queue
// the node, so deleting a tree of any depth needs no deep recursion.
void deleteNode(mvBlock* node);

using mvScriptErrorHook = void (*)(const std::string& text);

// Builds "Scripting error[ in "F"| in file included by "F"][ at line N]\n<message>" and hands
// it to the hook. Reports made while more than a few reports are already running (a failing
// "errorMsg" handler) go to standard error instead, so they cannot recurse without end.
void reportScriptError(const mvBlock* node, const std::string& message);
// The same naming `line` instead of the node's own (the parser: the line it has reached).
void reportScriptErrorAt(const mvBlock* node, int32_t line, const std::string& message);
// The text reportScriptError builds, for a report made later (see deliverScriptError).
std::string scriptErrorText(const mvBlock* node, int32_t line, const std::string& message);
// Hands a complete error text to the hook (standard error when reports nest too deep).
void deliverScriptError(const std::string& text);
// Counts a report and writes it to standard error without the hook: for a report made with the
// stack still nearly used up, where the hook's "errorMsg" handlers could not run.
void writeScriptErrorToStandardError(const std::string& text);
void setScriptErrorHook(mvScriptErrorHook hook);
mvScriptErrorHook scriptErrorHook();
// Script errors reported so far in this process: a caller compares it around a run to learn
// whether the run met errors.
uint64_t scriptErrorCount();
// The default hook: a message box captioned "Error".
void showScriptError(const std::string& text);
