// Script files, the runtime's reports and live counters.
#include "support/mvScriptRunner.h"

#include "script/mvBlock.h"
#include "script/mvConstants.h"
#include "script/mvLanguage.h"
#include "script/mvScript.h"
#include "script/mvVArray.h"
#include "script/mvValueFactory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the newline bytes as written, so the caller can compare the text exactly. A
// file that cannot be opened gives empty text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The first evaluate() hands over a value that the caller must release; a second one returns null
// and runs nothing, so 'ran' is printed once. The globals remain readable afterwards.
TEST(LangScript, TopLevelRunsOnce) {
    mvScriptRunner runner;
    mvScript script;
    script.loadText("print 'ran'; $a = 1;");
    mvVariant* first = script.evaluate();
    ASSERT_NE(first, nullptr);
    first->release();
    EXPECT_EQ(script.evaluate(), nullptr);
    mvVariant* a = script.getGlobal("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->toInt(), 1);
    a->release();
    EXPECT_EQ(runner.output(), "ran");
}

// Storing a value of the same kind updates the object already held, so a reference taken earlier
// sees 5 instead of 3. Another kind puts a new object in its place.
TEST(LangScript, VariableStoreKeepsSameKindObjects) {
    mvScriptRunner runner;
    mvScript script;
    script.setGlobal("g", makeVInt(3));
    mvVariant* before = script.getGlobal("g");
    script.setGlobal("g", makeVInt(5));
    mvVariant* after = script.getGlobal("g");
    EXPECT_EQ(before, after);
    EXPECT_EQ(after->toInt(), 5);
    after->release();
    script.setGlobal("g", makeVString("x"));
    // The old object is still referenced through before, so its address cannot be reused and the
    // inequality below is meaningful.
    mvVariant* replaced = script.getGlobal("g");
    EXPECT_NE(replaced, before);
    before->release();
    replaced->release();
    script.setLocal("l", makeVInt(1)); // no frame open: dropped
    EXPECT_EQ(script.getLocal("l"), nullptr);
    EXPECT_EQ(script.getVariable("never"), nullptr);
}

TEST(LangScript, EventRegistrations) {
    mvScriptRunner runner;
    mvScript* script = runner.load("$o = test_object();"
                                   "event $o : hit { print 'one'; } event $o : hit { print 'two'; }");
    mvTestObject* object = runner.objects().at(0);
    script->clearEvent(object, "hit");
    // Firing may return null, and a result that does come back belongs to the caller.
    if (mvVariant* result = object->fireEvent("hit", nullptr))
        result->release();
    EXPECT_EQ(runner.output(), "two");
    runner.clear();
    // A script that goes removes its handlers from a living object.
    runner.unload(script);
    EXPECT_FALSE(object->hasEventHandler("hit"));
    // An object that dies first drops its registrations from the script's record.
    mvScript* other = runner.load("$p = test_object(); event $p : x { print 1; }", "b.script");
    runner.objects().at(1)->release();
    // The release above ended the object, so its pointer must leave the runner's list before
    // anything there uses it again.
    const_cast<std::vector<mvTestObject*>&>(runner.objects()).pop_back();
    runner.unload(other);
}

TEST(LangScript, DestructorRunsOnDeletion) {
    mvScriptRunner runner;
    // The later destructor block takes the place of the earlier one, and it runs at unload, not at
    // load.
    mvScript* script = runner.load("$v = 4; destructor { print 'd' + $v; } destructor { print 'second'; }");
    EXPECT_EQ(runner.output(), "");
    runner.unload(script);
    EXPECT_EQ(runner.output(), "second");
}

TEST(LangScript, UpdateFileVarsRewritesAssignmentLines) {
    mvScriptRunner runner;
    const std::string path = ::testing::TempDir() + "lang_filevars.script";
    {
        std::ofstream out(path, std::ios::binary);
        out << "x = 1;\n$a = 2;";
    }
    mvScript* script = runner.load("$a = 7; $b = 'hello'; $s = script(); $s.updateFileVars('a', 'b', 'none');", path);
    // The existing $a line is rewritten in place, $b has no line and is appended with quotes, and
    // the line without "$" is kept. The undefined 'none' adds nothing and raises no message.
    EXPECT_EQ(readFile(path), "x = 1;\n$a = 7;\n$b = \"hello\";\n");
    runner.unload(script);
    std::remove(path.c_str());
    EXPECT_TRUE(runner.messages().empty());
    runner.run("$s = script(); $s.updateFileVars();");
    EXPECT_EQ(runner.messages(),
              std::vector<std::string>{"Updating script \"test.script\" failed"});
}

TEST(LangScript, ErrorTextFormats) {
    mvScriptRunner runner;
    mvScript script;
    script.setFileName("main.script");
    mvBlock node(&script);
    node.setLine(0);
    reportScriptError(&node, "first");
    node.setLine(LINE_INCLUDED | 2);
    reportScriptError(&node, "included");
    reportScriptError(nullptr, "plain");
    EXPECT_EQ(runner.errors(),
              (std::vector<std::string>{"Scripting error in \"main.script\" at line 1\nfirst",
                                        "Scripting error in file included by \"main.script\" at "
                                        "line 3\nincluded",
                                        "Scripting error\nplain"}));
    runner.clear();
    // A plain mvBlock has nothing to run, so it reports and returns null.
    EXPECT_EQ(node.evaluate(), nullptr);
    EXPECT_EQ(runner.messages(), std::vector<std::string>{"Statement not readable"});
}

// Another script sees the element written to the constant, but $s = SHARED makes a copy: adding
// 'b' to $s leaves SHARED.count at 1.
TEST(LangScript, GlobalsArraySharedByReference) {
    mvScriptRunner runner;
    defineConstant("SHARED", new mvVMutableArray);
    runner.load("SHARED['a'] = 1;", "a.script");
    EXPECT_EQ(runner.run("print SHARED['a']; $s = SHARED; $s['b'] = 2; print SHARED.count;"),
              "1|1");
}

TEST(LangScript, LiveCountersAndShutdownReports) {
    {
        mvScriptRunner runner;
        EXPECT_EQ(runner.run("print MVSCRIPT_VARIANTCOUNT == MVSCRIPT_VARIANTCOUNT;"), "true");
        EXPECT_EQ(runner.run("print MVSCRIPT_VERSION;"), "3.0.0");
        // Ten thousand passes leave no value or node behind.
        EXPECT_EQ(runner.run("$v1 = 0; $b1 = 0; $i = 0; $x = 0; $s = ''; $a = [0];"
                             "$v1 = MVSCRIPT_VARIANTCOUNT;"
                             "$b1 = MVSCRIPT_BLOCKCOUNT;"
                             "for ($i = 0; $i < 10000; $i++) { $x = $i * 2 + 1; $a = [$i]; }"
                             "print MVSCRIPT_VARIANTCOUNT - $v1; print MVSCRIPT_BLOCKCOUNT - $b1;"),
                  "0|0");
    }
    // Shut-down reports what is still alive.
    std::vector<std::string> reports;
    // A lambda without captures can reach a static variable, but not the local vector directly.
    static std::vector<std::string>* sink;
    sink = &reports;
    setScriptErrorHook([](const std::string& text) { sink->push_back(text); });
    initScriptLanguage();
    const int32_t values = liveVariantCount;
    // This value and the node below are kept alive across the shutdown on purpose, to produce one
    // report each, values first.
    mvVariant* leaked = makeVInt(1);
    auto* leakedNode = new mvBlock(nullptr);
    shutdownScriptLanguage();
    // The hook must go before reports leaves scope, as sink points to it.
    setScriptErrorHook(nullptr);
    ASSERT_EQ(reports.size(), 2u);
    // Searching backwards from position 0 tests for a prefix, which leaves the count at the end
    // open.
    EXPECT_EQ(reports[0].rfind("Scripting error\nPossible memoryleak detected.\nVariant count ", 0),
              0u);
    EXPECT_EQ(reports[1].rfind("Scripting error\nPossible memoryleak detected.\nBlock count ", 0),
              0u);
    EXPECT_GT(values, 0);
    leaked->release();
    delete leakedNode;
}
