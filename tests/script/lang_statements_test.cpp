// Control flow, $_, members and elements, events.
#include "support/mvScriptRunner.h"

#include "script/mvScript.h"

#include <gtest/gtest.h>

// Feeds short scripts to the interpreter and checks what they print. A row holds the source, the
// expected output with the printed pieces joined by a bar, and, where a script provokes them, the
// expected messages in order. The rows cover loops, jumps, foreach, the current value $_ and
// events. The last test loads its script through mvScriptRunner itself, because it needs the
// created object and the control state after the run.
TEST(LangStatements, Loops) {
    // An empty condition counts as true for if but as false for while and for, and a for without a
    // step makes no pass at all. A while has a value: the last $i++ takes 2 to 3 and yields 2. An
    // inner break leaves the outer loop running, so it ends with $i 5 and $j 1, printed as 51.
    expectScriptCases({
        {"if ($u) { print 1; } if () { print 2; }", "1|2", {"Undefined variable: u"}},
        {"$i = 0; $r = while ($i < 3) { $i++; } print $i; print $r;", "3|2"},
        {"while () { print 1; } print 'x';", "x"},
        {"for ($i = 0; $i < 3; $i++) { if ($i == 1) { continue; } print $i; } print $i;",
         "0|2|3"},
        {"for ($i = 0; $i < 3; ) { print 1; } for (;;) { print 2; } print 'x';", "x"},
        {"$i = 0; while (1) { $i++; if ($i > 2) { break; } } print $i;", "3"},
        {"for ($i = 0; $i < 5; $i++) { for ($j = 0; $j < 5; $j++) { if ($j == 1) break; } }"
         "print $i * 10 + $j;",
         "51"},
        {"$i = 0; while ($i < 5) { $i++; if ($i < 3) continue; print $i; }", "3|4|5"},
    });
}

// A return leaves all the enclosing loops and the function, while a break outside a loop ends only
// the function, so 'c' still prints. An exit passes through every caller and ends the run.
TEST(LangStatements, JumpsOutOfFunctions) {
    expectScriptCases({
        {"function f() { while (1) { while (1) { return 5; } } } print f(); print 'on';",
         "5|on"},
        {"function g() { print 'a'; break; print 'b'; } g(); print 'c';", "a|c"},
        {"function h() { exit; } print 1; h(); print 2;", "1"},
        // An exit reached while a return evaluates its value still ends the run.
        {"function d($n) { if ($n == 0) { exit 'out'; } return d($n - 1); } print d(3); print 'on';",
         "out"},
        {"function e() { exit; } function r() { return e(); } r(); print 'on';", ""},
        {"print 1; return; print 2;", "1"},
        {"function k() { for ($i = 0; $i < 9; $i++) { if ($i == 2) return $i; } } print k();",
         "2"},
    });
}

// Elements come in byte order of their keys, so 10 and 11 follow 1. $_ is the element itself, so
// changing it changes the array. An element appended during the walk is still visited, and
// emptying the array ends the walk.
TEST(LangStatements, Foreach) {
    expectScriptCases({
        {"foreach ([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]) { print $_; }",
         "0|1|10|11|2|3|4|5|6|7|8|9"},
        {"foreach (5) { print 1; } foreach ('ab') { print 2; } foreach ($u) { print 3; }", "",
         {"Undefined variable: u"}},
        {"with (7) { foreach ([1]) { print $_; } print $_; }", "1|7"},
        {"$a = [1, 2]; foreach ($a) { $_ += 1; } print $a;", "23"},
        {"$a = [1, 2, 3]; foreach ($a) { $a.remove($_); } print $a.count;", "0"},
        {"$a = [1, 2]; foreach ($a) { if ($_ == 1) { $a[] = 3; } print $_; }", "1|2|3"},
        {"$a = [1, 2, 3]; foreach ($a) { if ($_ == 2) break; print $_; } print 'x';", "1|x"},
        {"$a = [1, 2]; foreach ($a) { $a = []; print $_; } print $a.count;", "1|0"},
        {"$a = [[1, 2], [3]]; foreach ($a) { print .count; }", "2|1"},
    });
}

TEST(LangStatements, CurrentValueMembersAndElements) {
    // Appending uses the element count as the key. [1, $u, 3] drops the undefined value but keeps
    // the others under 0 and 2, so the count is 2 and the appended 9 replaces the 3, giving 19.
    expectScriptCases({
        {"print $_;", "", {"Current variable ($_) undefined"}},
        {"print .count;", "", {"Current variable ($_) undefined"}},
        {".value = 1; print 'x';", "x"},
        {"with (5) { print $_; } with ($u) { print 1; }", "5", {"Undefined variable: u"}},
        {"with ([1, 2]) { print .count; }", "2"},
        {"$a[] = 5; print $a;", "", {"Undefined variable: a", "Undefined variable: a"}},
        {"$a = []; $a[] = 'x'; $a[] = 'y'; $a['k'] = 1; $a[] = 2; print $a[3]; print $a.count;",
         "2|4"},
        {"$a = [1, $u, 3]; print $a.count; $a[] = 9; print $a;", "2|19",
         {"Undefined variable: u"}},
        {"$a = []; $a[1] = 'i'; $a[1.0] = 'f'; print $a.count; print $a[1] + $a[1.0];", "2|if"},
        {"$a = [1]; print $a[5]; print $a[$u];", "", {"Undefined variable: u"}},
        {"$a = ['x']; print $a[0].length;", "1"},
        {"$s = 'abc'; print $s.length; $s.clear; print $s.empty;", "3|true"},
        {"$o = test_object(); $o.m(1, $u, 2);", "", {"Undefined variable: u"}},
        {"$n = 5; $n[0] = 1; $n.x = 2; print $n;", "5"},
    });
}

// Each pass over an event statement registers one more handler, hence three 'h'. Inside a handler
// $_ is the firing object, and it is restored after a nested event.
TEST(LangStatements, Events) {
    expectScriptCases({
        {"$w = test_object(); event $w : keyDown_A { print 'A'; } $w.keyDown_A();", "A"},
        {"$w = test_object(); $k = 'Up'; event $w : { 'key' + $k } ($a) { print $a; }"
         "$w.keyUp(7);",
         "7"},
        {"$o = test_object(); for ($i = 0; $i < 3; $i++) { event $o : hit { print 'h'; } }"
         "$o.hit();",
         "h|h|h"},
        {"event 5 : x () { print 1; } event $u : y { print 2; } print 'ok';", "ok",
         {"Undefined variable: u"}},
        {"$o = test_object(); $o.value = 3; event $o : ping ($a) { print $a + $_.value; }"
         "$o.ping(4);",
         "7"},
        {"$o = test_object(); event $o : ask { return 'answer'; } print $o.ask();", "answer"},
        {"$o = test_object(); print $o.nothing(1);", ""},
        {"$a = test_object(); $b = test_object(); $b.value = 2; $a.value = 1;"
         "event $a : outer { print .value; $b.inner(); print .value; }"
         "event $b : inner { print .value; } $a.outer();",
         "1|2|1"},
        // Handler parameters share the argument values, as function parameters do.
        {"$o = test_object(); event $o : e ($x) { $x = 5; } $v = 1; $o.e($v); print $v;", "5"},
    });
}

// The exit skips the rest of its own handler, but the second handler and the script after the call
// go on.
TEST(LangStatements, ExitInAHandlerEndsOnlyThatCall) {
    mvScriptRunner runner;
    mvScript* script = runner.load("$o = test_object();"
                                   "event $o : e { print 'first'; exit; print 'no'; }"
                                   "event $o : e { print 'second'; }"
                                   "function after() { print 'after'; return 1; }"
                                   "$o.e(); after();");
    EXPECT_EQ(runner.output(), "first|second|after");
    runner.clear();
    // Later dispatches from the engine run the whole handlers again.
    mvVariant* result = runner.objects().at(0)->fireEvent("e", nullptr);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(runner.output(), "first|second");
    // An exit state left behind here would stop code that runs later.
    EXPECT_EQ(script->getControlState(), CS_NORMAL);
}
