// Function calls, builtins, eval, macros, limits and the running-code guarantees.
#include "support/mvScriptRunner.h"

#include "core/mvFileIndex.h"
#include "script/mvBuiltins.h"
#include "script/mvFunction.h"
#include "script/mvScript.h"
#include "script/mvValueFactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(LangFunctions, Calls) {
    expectScriptCases({
        {"function f($a, $b) { print $b; } $b = 'g'; f(1);", "g"},
        {"function f($a, $b) { print $a; } function g() { print 'g'; } f(1, 2, g());", "1"},
        {"function f($a) { print 'body'; } f($u, 2);", "body", {"Undefined variable: u"}},
        {"function f($a, $a) { return $a; } print f(1, 2);", "2"},
        {"function f() { $t = 1; } f(); print $t;", "", {"Undefined variable: t"}},
        {"$t = 0; function f() { $t = 1; } f(); print $t;", "1"},
        {"function f() { local $t = 1; global $g = 2; return local $t; } print f(); print $g;",
         "1|2"},
        {"print f(); function f() { return 1; }", "1"},
        {"print nope(1);", "", {"Undefined function: nope"}},
        {"function f() { return 1; } function g() { return f(); } print g();"
         "eval('function f() { return 2; }'); print g();",
         "1|2"},
        {"print($u, 2);", "2", {"Undefined variable: u"}},
        {"function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); }"
         "print fib(15);",
         "610"},
    });
}

TEST(LangFunctions, CoreBuiltins) {
    expectScriptCases({
        {"print $u;", "", {"Undefined variable: u"}},
        {"print 1, 2;", "", {"Operator or ; expected but , found"}},
        {"print(1, 2); echo('e');", "e"},
        {"print random(1); $r = random(-5); print $r >= 0 && $r <= 32767;", "0|true"},
        {"$r = random(6); print $r >= 0 && $r < 6;", "true"},
        {"print bool(0); print bool('x'); print float(2); print string(3) + 1; print int(2.9);",
         "false|true|2.00|31|2"},
        {"$i = 5; int($i)++; print $i;", "6"},
        {"print int(1, 2); print bool();", ""},
        {"print macro(); $m = macro('$1 * 2', 4); print $m + 1;", "9"},
        {"$m = macro('$m + 1'); print $m;", "1"},
        {"print script();", "test.script"},
    });
}

TEST(LangFunctions, Eval) {
    expectScriptCases({
        {"print eval('return 5'); print 6;", "5"},
        {"function f() { eval('return 5'); print 'no'; } print f();", "5"},
        {"print eval('$p = 1; $q = 2'); print $p + $q;", "2|3"},
        {"function f($a) { return eval('$a * 2'); } print f(21);", "42"},
        {"for ($i = 0; $i < 5; $i++) { eval('if ($i == 2) { break; }'); } print $i;", "2"},
        {"print eval('@');", "", {"Invalid operator: @"}},
    });
    // Errors inside eval text are reported at the calling line plus the line within the text.
    mvScriptRunner runner;
    runner.run("\n\neval('\n$u');");
    EXPECT_EQ(runner.errors(),
              std::vector<std::string>{
                  "Scripting error in \"test.script\" at line 4\nUndefined variable: u"});
}

TEST(LangFunctions, RecursionIsLimited) {
    const std::string calls = "Too many nested calls (limit is 1000)";
    expectScriptCases({
        {"function f() { f(); } f(); print 'after';", "after", {calls}},
        {"function f() { f(); f(); } f(); print 'ok';", "ok", {calls}},
        {"function f($n) { return f($n + 1); } print f(0); print 'ok';", "ok", {calls}},
        {"$s = 'eval($s)'; eval($s); print 'ok';", "ok", {calls}},
        {"$o = test_object(); event $o : e { $_.e(); } $o.e(); print 'ok';", "ok", {calls}},
        // The limit resets: a second deep recursion is reported again.
        {"function f() { f(); } f(); f();", "", {calls, calls}},
    });
}

TEST(LangFunctions, NestingAndStackReportsNameTheirPlace) {
    mvScriptRunner runner;
    // Reaching the nesting limit is what costs time, so one store reaches it here (the literal
    // form); LongLangFunctions stores into an element.
    runner.run("$a = [];\nfor ($i = 0; $i < 1001; $i++) { $a = [$a]; }");
    EXPECT_EQ(runner.errors(),
              std::vector<std::string>{"Scripting error in \"test.script\" at line 2\n"
                                       "Arrays cannot be nested more than 1000 deep"});
    // A macro whose value holds the macro, read as text, stops at the walk's bound of macros
    // read inside one another's values: one report, where the walk began.
    runner.clear();
    runner.run("$n = 1;\n$m = macro('[$m]');\nprint('read ' + $m);");
    EXPECT_EQ(runner.errors(),
              std::vector<std::string>{"Scripting error in \"test.script\" at line 3\n"
                                       "Converted value nested too deep (limit is 64 levels of macros)"});
    EXPECT_EQ(runner.output(), "read ");
}

// Storing into an element that would nest an array past the limit is refused with its line too.
// Building a thousand levels takes tens of seconds under the sanitizers, so this second way runs
// in the builds without them.
TEST(LongLangFunctions, NestingAndStackReportsNameTheirPlace) {
    mvScriptRunner runner;
    runner.run("$b = [];\nfor ($i = 0; $i < 1001; $i++) { $c = []; $c[0] = $b; $b = $c; }");
    EXPECT_EQ(runner.errors(),
              std::vector<std::string>{"Scripting error in \"test.script\" at line 2\n"
                                       "Arrays cannot be nested more than 1000 deep"});
}

TEST(LangFunctions, ErrorHookReportsDoNotRecurseWithoutEnd) {
    mvScriptRunner runner;
    static int hookCalls;
    hookCalls = 0;
    // A hook that reports again, as an "errorMsg" handler that fails would.
    setScriptErrorHook([](const std::string&) {
        ++hookCalls;
        reportScriptError(nullptr, "again");
    });
    runner.run("$u;");
    setScriptErrorHook(nullptr);
    EXPECT_EQ(hookCalls, 4);
}

TEST(LangFunctions, RunningCodeIsNotFreed) {
    expectScriptCases({
        {"function f() { eval('function f() { return 2; }'); print 'still'; return 1; }"
         "print f(); print f();",
         "still|1|2"},
        // Definitions take effect when parsed: the inner one replaces the outer at once.
        {"function f() { function f() { return 'inner'; } return 'outer'; } print f(); print f();",
         "inner|inner"},
        {"function f($n) { if ($n > 0) { eval('function f($n) { return 0; }'); } return $n; }"
         "print f(1); print f(5);",
         "1|0"},
    });
    mvScriptRunner runner;
    mvScript* script = runner.load("destructor { eval('destructor { print 2; }'); print 1; }");
    runner.unload(script);
    EXPECT_EQ(runner.output(), "1");
}

TEST(LangFunctions, BuiltinRegistry) {
    mvScriptRunner runner;
    int32_t flags = -1;
    EXPECT_NE(findBuiltin("int", &flags), nullptr);
    EXPECT_EQ(flags, BUILTIN_PURE);
    EXPECT_EQ(findBuiltin("no_such_builtin", &flags), nullptr);
    // A builtin name always reaches the builtin, even when the script defines a function.
    EXPECT_EQ(runner.run("function int($x) { return 99; } print int('4');"), "4");
    // Re-registering affects scripts parsed afterwards only.
    registerBuiltin("answer", [](mvBlock*, const mvArgList&) { return makeVInt(1); }, 0, {0, 0, mvResultKind::Int, "1"});
    mvScript* first = runner.load("function get() { return answer(); }", "first.script");
    registerBuiltin("answer", [](mvBlock*, const mvArgList&) { return makeVInt(2); }, 0, {0, 0, mvResultKind::Int, "2"});
    EXPECT_EQ(runner.run("print answer();"), "2");
    mvVariant* result = nullptr;
    mvFunction* get = first->findFunction("get");
    ASSERT_NE(get, nullptr);
    get->setArgValues(nullptr);
    result = get->evaluate();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->toInt(), 1);
    result->release();
    // The external form is not called when an argument gives null.
    registerExternalBuiltin(
        "sum", [](int32_t count, mvVariant** values) {
            int32_t total = 0;
            for (int32_t i = 0; i < count; ++i)
                total += values[i]->toInt();
            return makeVInt(total);
        },
        0, {0, mvBuiltinSignature::MANY_ARGS, mvResultKind::Int, "The sum."});
    EXPECT_EQ(runner.run("print sum(1, 2, 3); print sum(1, $u);"), "6");
}

TEST(LangFunctions, IncludeRunsAFileInTheCallingCode) {
    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    const fs::path directory = fs::path(::testing::TempDir()) / "lang_include";
    fs::create_directories(directory);
    std::ofstream(directory / "inc.script") << "$inc = $base + 1;\n\n$u;\nreturn 7; print 'no';";
    fs::current_path(directory);
    resetFileIndex();
    {
        mvScriptRunner runner;
        runner.run("$base = 1; $inc = 0; function f() { $r = include('inc.script'); print 'on'; return $r; }"
                   "print f(); print $inc; $v;");
        EXPECT_EQ(runner.output(), "on|7|2");
        EXPECT_EQ(runner.errors(),
                  (std::vector<std::string>{
                      "Scripting error in file included by \"inc.script\" at line 3\n"
                      "Undefined variable: u",
                      "Scripting error in \"test.script\" at line 1\nUndefined variable: v"}));
    }
    fs::current_path(previous);
    resetFileIndex();
    fs::remove_all(directory);
}
