// Statement grammar, expression reading, precedence and constant folding.
#include "support/mvScriptRunner.h"

#include "script/mvBlock.h"
#include "script/mvScript.h"

#include <gtest/gtest.h>

namespace {

// Nodes a text leaves in a script after parsing (functions included), without running it.
int32_t parsedNodeCount(const char* text) {
    mvScriptRunner runner;
    const int32_t before = liveBlockCount;
    mvScript script;
    script.loadText(text);
    return liveBlockCount - before - 1;
}

} // namespace

const std::string unread = "Statement expected, but ; found: the rest of the text is not run";

// A loaded script whose parse stops before the end of its text (an empty statement, a line of
// bytes the lexer skips ended by ";") keeps what it parsed and reports, naming the line where
// the parse stopped; blanks, comments and further ";" after the stop are nothing unread.
TEST(LangParser, TextLeftUnreadIsReported) {
    struct Case {
        const char* text;
        const char* output;
        std::vector<std::string> errors;
    };
    const auto at = [](int line) {
        return "Scripting error in \"game.script\" at line " + std::to_string(line) + "\n" + unread;
    };
    const Case cases[] = {
        {"print(1);\n;\nprint(2);\n", "1", {at(2)}},
        {"$a = 1;\nprint($a);\n\xe9\xe8\xe7;\nprint(2);\n", "1", {at(3)}},
        {"function f() { return 3; }\n\n  ;\nprint(2);", "", {at(3)}},
        {"function f() { return 3; };\nprint(f());\n", "", {at(1)}},
        {"print(1);;\n// end\n;\n/* more */", "1", {}},
        {"print(1);\nfunction f() { }\n", "1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mvScriptRunner runner;
        runner.load(c.text, "game.script");
        EXPECT_EQ(c.output, runner.output());
        EXPECT_EQ(c.errors, runner.errors());
    }
}

TEST(LangParser, StatementLists) {
    expectScriptCases({
        {"$a = 1; $b = 2; print $a + $b", "3"},
        {"function f() { return 1; } print f();", "1"},
        // A ";" right after a closing brace is an empty statement: the parse ends there, and
        // the text left unread is reported.
        {"function f() { return 1; }; print f();", "", {unread}},
        {"if (1) { print 1; }; print 2;", "1", {unread}},
        {"print 1;; print 2;", "1", {unread}},
        {"$x = 0; while ($x) ; print 1;", "", {unread}},
        {"print 1;; ;\n// done\n", "1"},
        // Inside braces a "}" right after a statement ends only that statement.
        {"if (0) { $b = 1 } print 2;", "", {"} expected, but end of text found"}},
        {"if (1) { print 1 } print 2; }", "1|2"},
        {"if (1) { }", ""},
        {"if (1) { ; print 2; } print 3;", "", {"} expected, but ; found", unread}},
    });
}

TEST(LangParser, IfElse) {
    expectScriptCases({
        {"if (1) print 1; else print 2;", "1"},
        {"if (0) print 1; else print 2;", "2"},
        {"if (0) print 1; else if (1) print 2; else print 3;", "2"},
        {"if (0) print 1; else if (0) print 2; else print 3;", "3"},
        {"function where() { print 'w'; } if (0) { } elsewhere();", "w"},
        {"if (0) { function g() { return 5; } } print g();", "5"},
    });
}

TEST(LangParser, ParameterLists) {
    expectScriptCases({
        {"function f($a, $b) { print $a + $b; } f(1, 2);", "3"},
        {"function f() { print 'x'; } f();", "x"},
        {"function f { print 'y'; } f();", "y"},
        {"function f($a $b) { print $b; } f(1, 2);", "2", {", or ) expected, but $ found"}},
        // A ")" ends the list only after "(" or a name: the rest of the text is eaten.
        {"function f($a, ) {}", "", {"Variable expected, but ) found"}},
        {"function 1f() { print 'z'; } 1f();",
         "",
         {"Function name expected, but 1 found", "Operator or ; expected but f found",
          "Undefined function: f"}},
    });
}

TEST(LangParser, Jumps) {
    expectScriptCases({
        {"while (1) { break; } print 1;", "1"},
        {"while (1) { break ; } print 2;", "2"},
        {"while (1) { break /* c */ ; } print 3;", "3"},
        {"while (1) { break } } print 4;", "4", {"; expected, but } found"}},
        // The comma ends the return's value; the statement then loses the return.
        {"function f() { return 1, 2; } print f();", "2",
         {"Operator or ;} expected but , found"}},
    });
}

TEST(LangParser, ExpressionReader) {
    expectScriptCases({
        {"$a = $b = 1; print $a + $b;", "2"},
        {"$a = 1; $b = 2; print $a, $b;", "",
         {"Operator or ; expected but , found"}},
        {"function done($a) { print 'done'; return 1; } $x = 1; if (done && $x) print 'yes';",
         "done|yes"},
        {"print true(1);", "1", {"Operator or ;,)}] expected but ( found"}},
        {"$o = test_object(); with ($o) { .value = 5; } print $o.value;", "5"},
        {"$a = []; $a[] = 5; print $a[0];", "5"},
        {"function f($a) { print $a; } f(1, ); print 2;", "",
         {"Operator or ; expected but ) found", unread}},
        {"print NULL + null + nil;", "0"},
        {"print 'a' + endl + 'b' + tab;", "a\nb\t"},
        {"print 1 + 2;", "3"},
        {"print ((1 + 2) * 3);", "9"},
        {"print (1 + 2) * 3;", "3"},
        {"print ();", ""},
        {"print 1 2;", "2", {"Operator or ;,)}] expected but 2 found"}},
        {"print :;", "", {"Illegal character: :"}},
        {"print +;", "", {"Invalid operation"}},
        {"$a = [1, [2, 3]]; print $a[1][0] + $a[1].count;", "4"},
    });
}

TEST(LangParser, PrecedenceQuirks) {
    expectScriptCases({
        {"print 1 + 2 * 3;", "7"},
        {"print 10 - 3 - 2;", "5"},
        // A prefix minus after "*" becomes the root: ($a * nothing) - 1 gives null.
        {"$a = 3; print $a * -1;", ""},
        {"$a = 3; print $a + -1;", ""},
        {"$a = 3; print $a * (-1);", "-3"},
        {"$a = 3; print $a == -3; print $a << -1;", "false|-2147483648"},
        // "?" binds tightest, even tighter than a prefix.
        {"print $u ? 5 + 1;", "6", {"Undefined variable: u"}},
        {"$v = 2; print $v ? 5 + 1;", "3"},
        {"print -7.5 % 2.0;", "-1.50"},
        {"print !0 && 1;", "1"},
        {"$a = 1; $b = 0; print $a && !$b;", "true"},
        // "+" and "-" evaluate their right operand first.
        {"function a() { print 'a'; return 1; } function b() { print 'b'; return 2; }"
         "$x = a() + b(); $y = a() - b(); $z = a() * b();",
         "b|a|b|a|a|b"},
    });
}

TEST(LangParser, CallsWithoutParenthesesTakeTheRestOfTheExpression) {
    expectScriptCases({
        {"$a = 2; print $a + 1;", "3"},
        {"function f($x) { return $x * 10; } print f 1 + 2;", "30"},
        {"$r = random * 10; print $r >= 0 && $r <= 32767;", "true"},
        {"function g() { return 7; } print g;", "7"},
    });
}

TEST(LangParser, MacroArguments) {
    expectScriptCases({
        {"$m = macro('$1 + $2', 3, 4); print $m;", "7"},
        {"print macro('$0', 1);", "$0"},
        {"$m = macro('$1 + 1', 4); print $m; print $m;", "5|5"},
        {"$x = 1; $m = macro('$x + $1', 10); print $m; $x = 5; print $m;", "11|15"},
        {"print $1;", "", {"Undefined macro argument: $1"}},
    });
}

TEST(LangParser, ConstantsFoldWhenParsed) {
    // function + return + one constant
    EXPECT_EQ(parsedNodeCount("function f() { return 1 + 2 * 3; }"), 3);
    EXPECT_EQ(parsedNodeCount("function f() { return int('12') + 'abc'.length; }"), 3);
    EXPECT_EQ(parsedNodeCount("function f() { return [1, 2, [3]].count; }"), 3);
    // Variables and calls of script functions are never folded: return, +, $a, 1.
    EXPECT_EQ(parsedNodeCount("function f() { return $a + 1; }"), 5);
    // In-place operators never fold: ++ and its constant operand stay.
    EXPECT_EQ(parsedNodeCount("function f() { return ++1; }"), 4);
    expectScriptCases({
        {"function f() { return 5 / 0; } print f(); print f();", "", {"Division by zero"}},
        {"print int('12') + 1;", "13"},
    });
}

TEST(LangParser, NestingDepthIsLimited) {
    const std::string deep = std::string(3000, '(') + "1" + std::string(3000, ')');
    const std::string bangs = "print " + std::string(5000, '!') + "1; print 2;";
    std::string ifs = "if (0) {}";
    for (int i = 0; i < 2000; ++i)
        ifs += " else if (0) {}";
    const std::string message = "Nesting too deep (limit is 200)";
    expectScriptCases({
        {("print " + deep + "; print 2;").c_str(), "", {message}},
        // Prefix chains group from the left: only the last "!!" gets the operand.
        {bangs.c_str(), "2", {"Invalid operation"}},
        {(ifs + " print 1;").c_str(), "", {message}},
        {(std::string(2000, '[') + std::string(2000, ']')).c_str(), "", {message}},
    });
    // Within the limit everything works.
    const std::string fine = std::string(150, '(') + "1" + std::string(150, ')');
    expectScriptCases({{("print " + fine + ";").c_str(), "1"}});
}

TEST(LangParser, LongChainsHaveNoLimitButDeepEvaluationStops) {
    std::string chain = "$a = 1; print $a";
    for (int i = 0; i < 3000; ++i)
        chain += " + $a";
    std::string members = "$s = 'x'; print $s";
    for (int i = 0; i < 3000; ++i)
        members += ".length";
    expectScriptCases({
        {(chain + ";").c_str(), "3001"},
        // 'x'.length is an int, which has no members: null, silently.
        {(members + ";").c_str(), ""},
    });
    // A chain too deep for the stack reports instead of crashing.
    std::string huge = "$a = 1; $b = $a";
    for (int i = 0; i < 100000; ++i)
        huge += "+$a";
    mvScriptRunner runner;
    runner.run(huge + "; print 'after';");
    EXPECT_EQ(runner.output(), "after");
    ASSERT_FALSE(runner.messages().empty());
    EXPECT_EQ(runner.messages()[0], "Stack overflow");
}
