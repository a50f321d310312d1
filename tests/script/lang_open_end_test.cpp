// A text that ends inside a token, a construct or a body keeps what it completed and never runs
// or keeps the statement or definition it ends inside.
#include "support/mvScriptRunner.h"

#include "script/mvLimits.h"
#include "script/mvParser.h"
#include "script/mvScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Stops an endless loop that a statement left open would run, so a failure shows as output.
int32_t stepsLeft = 0;
bool budgetLeft() { return --stepsLeft > 0; }

class LangOpenEnd : public ::testing::Test {
protected:
    void SetUp() override { setEvaluationBudgetHook(budgetLeft, 1000); }
    void TearDown() override {
        setEvaluationBudgetHook(nullptr, 0);
        resetEvaluationHalt();
    }
    void startBudget() {
        stepsLeft = 1000;
        resetEvaluationHalt();
    }
};

struct OpenCase {
    const char* text; // holds no single quote, so eval can take it as a literal
    const char* message;
};

// Each text would print "ran" or loop for ever if its last statement ran.
const OpenCase openCases[] = {
    {"while (1) print(\"ran\") + \"abc", "Unterminated string"},
    {"while (1) print(\"ran\") /* open", "*/ expected, but end of text found"},
    {"while (1) print(\"ran\") + $y.", "Name expected, but end of text found"},
    {"while (1) if (1) print(\"ran\"); else", "Statement expected, but end of text found"},
    {"while (1)", "Statement expected, but end of text found"},
    {"for (;;)", "Statement expected, but end of text found"},
    {"while (1) print(\"ran\")", "; expected, but end of text found"},
    {"print(\"ran\") + \"abc", "Unterminated string"},
    {"print(\"ran\") + \"abc\\", "Unterminated string"},
    {"print(\"ran\") /* open", "*/ expected, but end of text found"},
    {"print(\"ran\") + $y.", "Name expected, but end of text found"},
    {"print(\"ran\") + $", "Name expected, but end of text found"},
    {"if (print(\"ran\")) $a = 1; else", "Statement expected, but end of text found"},
    {"if (0) $a = 1; else print(\"ran\")", "; expected, but end of text found"},
    {"print(\"ran\") + [1, 2", "] expected, but end of text found"},
    {"function", "Function name expected, but end of text found"},
    {"event print(\"ran\") :", "Event name expected, but end of text found"},
};

} // namespace

// Through a run, a loaded script and eval: what came before runs, the open statement is
// reported at the line where the text ends and does not run.
TEST_F(LangOpenEnd, AStatementTheTextEndsInsideIsReportedAndNotRun) {
    for (const OpenCase& c : openCases) {
        SCOPED_TRACE(c.text);
        const std::string text = std::string("print(\"begun\");\n") + c.text;
        const std::string at = "Scripting error in \"test.script\" at line 2\n";
        {
            mvScriptRunner runner;
            startBudget();
            runner.run(text);
            EXPECT_EQ("begun", runner.output());
            EXPECT_EQ(std::vector<std::string>{at + c.message}, runner.errors());
        }
        {
            mvScriptRunner runner;
            startBudget();
            runner.load(text);
            EXPECT_EQ("begun", runner.output());
            EXPECT_EQ(std::vector<std::string>{at + c.message}, runner.errors());
        }
        {
            mvScriptRunner runner;
            startBudget();
            runner.run("eval('" + text + "'); print(\"after\");");
            EXPECT_EQ("begun|after", runner.output());
            EXPECT_EQ(std::vector<std::string>{c.message}, runner.messages());
        }
    }
}

// A function or destructor the text ends inside is not stored: it replaces nothing and never
// runs; the definitions completed before it stay.
TEST_F(LangOpenEnd, ADefinitionTheTextEndsInsideIsNotKept) {
    expectScriptCases({
        {"function f() { print(1); } eval('function f() { print(2); '); f();", "1",
         {"} expected, but end of text found"}},
        {"function f() { print(1); } eval('function f() print(2)'); f();", "1",
         {"; expected, but end of text found"}},
        {"function g() { print(3); } eval('function f() { print(2); } function g() { \"'); "
         "f(); g();",
         "2|3", {"Unterminated string"}},
        {"eval('destructor { print(\"ran\");'); print(1);", "1",
         {"} expected, but end of text found"}},
        {"eval('destructor print(\"ran\")'); print(1);", "1", {"; expected, but end of text found"}},
        // Definitions inside a statement the text ends inside go with it, however whole.
        {"function f() { print(1); } eval('while (1) { function f() { print(2); } $q = '); f();", "1",
         {"Operand expected, but end of text found"}},
        {"function f() { print(1); } eval('if (1) { function f() { print(2); } } else'); f();", "1",
         {"Statement expected, but end of text found"}},
        {"function f() { print(1); } eval('function g() { function f() { print(2); } '); f();", "1",
         {"} expected, but end of text found"}},
        {"eval('if (1) { destructor { print(\"ran\"); } } else'); print(1);", "1",
         {"Statement expected, but end of text found"}},
        {"function f() { print(1); } $m = macro('if (1) { function f() { print(2); } } else'); $m; f();", "1",
         {"Statement expected, but end of text found"}},
        // Completed, they are kept: a definition inside another replaces it.
        {"eval('if (1) { function f() { print(2); } } function g() { function g() { print(3); } }'); f(); "
         "g();",
         "2|3"},
    });
}

// A complete statement stays whatever follows it: its last ";" may be missing, and a comment
// the text ends inside after it belongs to no statement.
TEST_F(LangOpenEnd, CompleteStatementsBeforeTheEndStay) {
    expectScriptCases({
        {"print(1); print(2)", "1|2"},
        {"print(1); // done", "1"},
        {"if (1) print(1); /* open", "1", {"*/ expected, but end of text found"}},
        {"if (1) { print(1); } /* open", "1", {"*/ expected, but end of text found"}},
        {"if (0) { } else print(2); /* open", "2", {"*/ expected, but end of text found"}},
        {"while (0) { } print(3)", "3"},
        {"print(1.)", "1.00"},
        {"function f() { return 4; } print(f())", "4"},
    });
}

namespace {

// The top-level statements of text as offsets after each one's end.
std::vector<size_t> statementEnds(const std::string& text) {
    mvScript script;
    std::vector<const char*> ends;
    mvParser(text.c_str(), 0).parseStatementList(&script, &ends);
    std::vector<size_t> offsets;
    for (const char* end : ends)
        offsets.push_back(size_t(end - text.c_str()));
    return offsets;
}

// Why the parse of text cut at `cut` keeps a statement it should not, or drops one that was
// complete before the cut; empty when it keeps exactly what it should. `whole` are the
// statement ends of the uncut text.
std::string checkCut(const std::string& text, size_t cut, const std::vector<size_t>& whole) {
    const std::string part = text.substr(0, cut);
    const std::vector<size_t> kept = statementEnds(part);
    size_t complete = 0;
    while (complete < whole.size() && whole[complete] <= cut)
        ++complete;
    // A statement the uncut parse ended at another character than its ";" or its body's last
    // one (a stray ")" after a broken expression) is no statement the cut must keep.
    if (complete > 0 && !std::strchr(";}", text[whole[complete - 1] - 1]))
        --complete;
    if (kept.size() < complete)
        return "drops a statement complete before the cut";
    // Statements complete before the cut read as in the whole text. After them the cut may
    // leave others that its own text completes (`if (...) { } el` is an if and a call): the
    // parse went on past them, so only the last one can be open.
    for (size_t i = 0; i < complete; ++i)
        if (kept[i] != whole[i])
            return "reads statement " + std::to_string(i) + " otherwise";
    if (kept.size() == complete ||
        (kept.size() <= whole.size() && kept.back() == whole[kept.size() - 1]))
        return {};
    // The last statement kept ends with the text (or before blanks and comments that end it):
    // the cut text must be complete as it stands. Either a ";" (on a line of its own, after a
    // "//" comment) is its terminator ...
    mvCursor rest{part.c_str() + kept.back(), 0};
    skipBlanks(rest);
    if (size_t(rest.pos - part.c_str()) == cut && !rest.openComment) {
        const std::vector<size_t> ended = statementEnds(part + "\n;");
        if (ended.size() == kept.size() && ended.back() == cut + 2)
            return {};
        // ... or it ends with its body, and a statement after it stands alone.
        const std::string probe = "\n$cut_probe = 0;";
        const std::vector<size_t> followed = statementEnds(part + probe);
        if (followed.size() == kept.size() + 1 && followed.back() == cut + probe.size())
            return {};
    }
    return "keeps its last, unfinished statement";
}

std::vector<fs::path> projectScripts() {
    const char* source = std::getenv("MV_SOURCE_DIR");
    std::vector<fs::path> files;
    for (const char* folder : {"examples", "tests"}) {
        const fs::path root = fs::path(source ? source : ".") / folder;
        if (!fs::exists(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".script")
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Cuts every project script at `cutsPerFile` places spread over it (every place for 0) and
// checks each cut parse.
void checkCutScripts(size_t cutsPerFile) {
    const std::vector<fs::path> files = projectScripts();
    ASSERT_GT(files.size(), 50u) << "the project's scripts are not found (MV_SOURCE_DIR)";
    mvScriptRunner runner;
    size_t checked = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        const std::string text = readText(files[f]);
        const std::vector<size_t> whole = statementEnds(text);
        const size_t stride = cutsPerFile ? std::max<size_t>(1, text.size() / cutsPerFile) : 1;
        // Files start at different offsets, so together they cut at every kind of place.
        for (size_t cut = 1 + f % stride; cut < text.size(); cut += stride) {
            const std::string fault = checkCut(text, cut, whole);
            EXPECT_EQ("", fault) << files[f] << " cut at " << cut << ": ..."
                                 << text.substr(cut > 40 ? cut - 40 : 0, std::min<size_t>(cut, 40));
            ++checked;
        }
        runner.clear();
    }
    EXPECT_GT(checked, 3000u);
}

} // namespace

// The project's own scripts cut at many places: a cut text keeps the statements complete
// before the cut and at most one more that is complete as it stands (its last ";" may be
// missing), never the one the cut falls inside.
TEST_F(LangOpenEnd, CutScriptsKeepOnlyCompleteStatements) { checkCutScripts(20); }

TEST(LongLangOpenEnd, CutScriptsKeepOnlyCompleteStatementsAtEveryPlace) { checkCutScripts(0); }
