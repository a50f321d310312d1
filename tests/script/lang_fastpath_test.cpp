// The evaluation shortcuts: operands read in place, results held without a value object,
// assignments stored straight into a variable's value, cached function lookups. Each must give
// exactly what the general evaluation gives.
#include "support/mvScriptRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Operand values of every kind, including the ends of the int range.
const std::vector<std::string> operandValues = {
    "7",    "-2",  "0",  "2147483647", "(-2147483647 - 1)", "-1", "2.5", "-0.0",
    "true", "'3'", "'ab'", "[1, 2]",
};

const std::vector<std::string> binaryOperators = {
    "+", "-", "*", "/", "%", "<", "<=", ">", ">=", "==", "!=",
    "&", "|", "^", "<<", ">>", "&&", "||", "^^", "?",
};

} // namespace

// Leaves are read in place, "(+$x)" is an operand that is not a leaf: the four forms take the
// shortcut, the general path, and the two mixed ones. All must print and report the same.
TEST(LangFastPath, OperandFormsAgreeForEveryKind) {
    for (const std::string& a : operandValues) {
        for (const std::string& b : operandValues) {
            for (const std::string& op : binaryOperators) {
                mvScriptRunner runner;
                // A null result (a division by zero) prints "none".
                std::string text = "$a = " + a + "; $b = " + b + ";";
                for (std::string form : {"$a # $b", "(+$a) # (+$b)", "$a # (+$b)", "(+$a) # $b"})
                    text += "print(('' + (" + form.replace(form.find('#'), 1, op) + ")) ? 'none');";
                runner.run(text);
                const std::vector<std::string>& printed = runner.printed();
                ASSERT_EQ(printed.size(), 4u) << text;
                for (size_t i = 1; i < printed.size(); ++i)
                    EXPECT_EQ(printed[i], printed[0]) << text << " form " << i;
                for (const std::string& message : runner.messages())
                    EXPECT_EQ(message, "Division by zero") << text;
            }
        }
    }
}

TEST(LangFastPath, IntArithmeticOfVariablesWraps) {
    expectScriptCases({
        {"$a = 2147483647; $b = 1; print $a + $b; print $a * $a; print $b - $a - $b - $b;",
         "-2147483648|1|-2147483648"},
        {"$m = -2147483647 - 1; $n = -1; print $m / $n; print $m % $n; print -$m;",
         "-2147483648|0|-2147483648"},
        {"$i = 2147483647; $j = $i++; print $i; print $j; $i--; print $i;",
         "-2147483648|2147483647|2147483647"},
        {"$s = 0; for ($i = 0; $i < 5; $i++) { $s = $s + $i * 1000000000; } print $s;",
         "1410065408"},
        {"$x = 1; $y = 33; print $x << $y; print $x << $y - 34;", "2|-2147483648"},
    });
}

// An operand read in place must still see what the other operand's evaluation or conversion
// does to it, as when the value object is read after both are evaluated.
TEST(LangFastPath, OperandsSeeChangesMadeWhileTheyAreEvaluated) {
    expectScriptCases({
        // "*" evaluates the left operand first: $i is read after $i++ changed it.
        {"$i = 5; print $i * $i++; print $i;", "30|6"},
        // "+" evaluates the right operand first.
        {"$i = 5; print $i++ + $i; print $i + $i++;", "11|13"},
        {"$a = 3; print $a * ($a = 4); print $a * ($a = 'x'); print $a;", "16|0|x"},
        // Reading the macro assigns $i while the operator converts its operands.
        {"$i = 1; $m = macro('$i = 10'); print $m + $i; $i = 1; print $i + $m; $i = 1;"
         "print $m * $i; $i = 1; print $i < $m; $i = 1; print $m == $i;",
         "20|11|100|true|true"},
        // Conversions run left first and once each, whatever the compiler.
        {"$s = 'a'; $m = macro(\"$s = 'b'\"); print $s + $m; $i = 1; $d = macro('$i = 10');"
         "print $d / $i; $i = 1; print $d % $i; $i = 1; print $d ^^ $i;",
         "ab|1|0|false"},
        {"$n = 0; $m = macro('$n += 1'); print 10 / $m; print $n;", "10|1"},
        {"$i = 1; $m = macro('$i = 10'); $i += $m; print $i; $i = 3; $i *= $m; print $i;"
         "$i = 1; $i /= $m; print $i; $i = 1; $i |= $m; print $i;",
         "11|30|0|11"},
    });
}

// A result held without a value object is boxed into a new value wherever one is kept, never
// shared by two holders.
TEST(LangFastPath, HeldResultsAreNeverShared) {
    expectScriptCases({
        {"$a = []; for ($i = 0; $i < 3; $i++) { $a[] = $i * 2; } $a[0] += 5; print $a;",
         "524"},
        {"$i = 1; $a = $b = $i + 1; $a++; print $a; print $b;", "3|2"},
        {"$i = 1; $x = $i + 1; $y = $x; $y += 1; print $x; print $y;", "2|3"},
        {"function g() { return 2 + 3; } $r = g(); $r++; print $r; print g();", "6|5"},
        {"function h($n) { return $n * 2; } $a = [h(1), h(2)]; $a[0]++; print $a;", "34"},
        // The value of the last statement of a loop's last pass is the function's result.
        {"function k() { for ($i = 0; $i < 3; $i++) { $i * 10; } } $v = k(); print $v;", "20"},
        {"function w() { $i = 0; while ($i < 4) { $i++; } } print w();", "3"},
    });
}

// "=" of a computed scalar stores into the variable's value object when the kinds match, so a
// by-reference parameter changes with it; another kind replaces the binding only.
TEST(LangFastPath, AssignedScalarsKeepTheStoreRules) {
    expectScriptCases({
        {"function f($p) { $p = $p + 1; } $v = 1; f($v); f($v); print $v;", "3"},
        {"function f($p) { $p = $p * 0.5; } $v = 3.0; f($v); print $v;", "1.50"},
        {"function f($p) { $p = $p < 1; } $v = true; f($v); print $v;", "false"},
        {"function f($p) { $p = 'x' + $p; } $v = 1; f($v); print $v;", "1"},
        {"$s = 'x'; $s = 1 + 1; print $s + 1; $f = 1.5; $f = 2 + 3; print $f / 2;", "3|2"},
        {"function f($p) { $p = $p + 1; return $p; } print f(5); print f(5);", "6|6"},
        {"$t = test_object(); $v = $t.value; $v = $v + 3; print $t.value; print $v;", "3|3"},
        {"global $g = 1; global $g = $g + 1; print $g; local $l = 2 + 2;", "2"},
    });
}

TEST(LangFastPath, CachedFunctionLookupFollowsRedefinition) {
    expectScriptCases({
        {"function f() { return 1; } for ($i = 0; $i < 3; $i++) { print f();"
         " if ($i == 1) { eval('function f() { return 2; }'); } }",
         "1|1|2"},
        {"for ($i = 0; $i < 2; $i++) { print g(); } function g() { return 'g'; }", "g|g"},
        {"for ($i = 0; $i < 2; $i++) { u(); }", "",
         {"Undefined function: u", "Undefined function: u"}},
    });
}

// Frames are reused from call to call and a returned local travels on as a held scalar once
// the frame is gone; a value still shared with the caller keeps its identity.
TEST(LangFastPath, CallFramesAndReturnedLocals) {
    expectScriptCases({
        // Each parameter stored by reference in a global array outlives its frame.
        {"$a = []; function r($n) { $a[] = $n; if ($n > 0) r($n - 1); } r(3); $a[1]++;"
         " r(1); print $a;",
         "331010"},
        // A returned by-reference parameter is the caller's variable: assigning to the call
        // writes it. A returned local is nobody's but the result.
        {"function f($p) { return $p; } $v = 5; f($v) = 7; print $v;", "7"},
        {"function g() { $l = 5; return $l; } $r = g(); $r++; print $r; print g(); g() = 1;",
         "6|5", {"Target not assignable"}},
        {"function h($p) { $p += 1; return $p; } $x = h(1) + h(2); print $x; print h(h(3));",
         "5|5"},
        // Locals of one call are not seen by the next call that reuses the frame.
        {"function s($n) { if ($n) $t = 'set'; return $t; } s(1); print s(0);",
         "", {"Undefined variable: t"}},
        // Redefined while the old definition is still running deeper in the recursion.
        {"function f($n) { if ($n == 2) { eval('function f($n) { return 100; }'); }"
         " if ($n == 0) return 0; return $n + f($n - 1); } print f(3); print f(3);",
         "105|100"},
        // A handler calls a function that fires the handler again.
        {"$o = test_object(); function f($n) { if ($n > 0) { $o.e($n - 1); } return $n; }"
         " event $o : e ($k) { print f($k); } $o.e(2);",
         "0|1|2"},
    });
}
