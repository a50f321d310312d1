// Arrays in scripts: keys that mix the run "0", "1", ... with other texts, appends, changes
// during foreach, copies and nested arrays.
#include "support/mvScriptRunner.h"

#include <gtest/gtest.h>

// Feeds small scripts to expectScriptCases, each paired with the values it must print, joined by
// "|". Together the cases fix one model: keys are texts, foreach visits them in text order, and
// printing an array joins its elements in that order. So twelve appended numbers come out as 0, 1,
// 10, 11, 2, and 10 and '10' are one key while '010' is another. The later tests build on this
// order to show which key an append picks and what a running walk meets.
TEST(LangArrays, KeysMixIndexAndOtherTexts) {
    expectScriptCases({
        // "1" and "2" wait outside the run until "0" arrives; "010" sorts between "0" and "1".
        {"$a = []; $a['b'] = 'B'; $a[] = 'x'; $a[2] = 'y'; $a['010'] = 'z'; $a[-1] = 'm';"
         "$a['1'] = 'o'; foreach ($a) { print $_; } $a[0] = '0'; print $a.count;"
         "foreach ($a) { print $_; }",
         "m|z|o|y|B|6|m|0|z|o|y|B"},
        {"$a = []; for ($i = 0; $i < 12; $i++) { $a[] = $i; } foreach ($a) { print $_; }",
         "0|1|10|11|2|3|4|5|6|7|8|9"},
        {"$a = []; $a['010'] = 'a'; $a[10] = 'b'; $a['-1'] = 'c'; $a[-1] = 'd'; print $a.count;"
         "print $a['10'] + $a['-1']; foreach ($a) { print $_; }",
         "3|bd|d|a|b"},
        {"$a = []; $a[0] = 'x'; print $a['0']; $a['0'] = 'y'; print $a[0]; $a[0] += 'z';"
         "print $a;",
         "x|y|yz"},
        {"$a = []; for ($i = 0; $i < 1000; $i++) { $a[] = $i; } $s = 0;"
         "foreach ($a) { $s += $_; } print $s; print $a[999]; print $a.count;",
         "499500|999|1000"},
    });
}

// The key is the current count, not the highest index plus one, so an append can overwrite. With
// only key 1 set the count is 1, and 'c' then 'd' both land on key 1. remove takes a value:
// removing 2 from [1, 2, 3] leaves keys 0 and 2, so appending 4 replaces the 3.
TEST(LangArrays, AppendTakesTheCountAsKey) {
    expectScriptCases({
        {"$a = []; $a[1] = 'b'; $a[] = 'c'; $a[] = 'd'; print $a; $a[0] = 'a'; $a[] = 'e';"
         "print $a;",
         "d|ade"},
        {"$a = []; $a['k'] = 'K'; $a[] = 'x'; $a[] = 'y'; print $a[1] + $a[2];"
         "foreach ($a) { print $_; }",
         "xy|x|y|K"},
        {"$a = [1, 2, 3]; $a.remove(3); $a[] = 4; print $a;", "124"},
        {"$a = [1, 2, 3]; $a.remove(2); $a[] = 4; print $a;", "14"},
        {"$a = [1, 2, 3]; $a.remove(1); $a[0] = 0; $a[] = 4; print $a; print $a.count;",
         "0234|4"},
    });
}

// The cursor moves to the next key before the body runs. Keys added beyond it are still visited,
// but an append during the last pass is not. Values are read on arrival, so after the array is
// replaced the walk prints 8 and 9, while $_ still holds the old 0.
TEST(LangArrays, ChangesDuringForeach) {
    expectScriptCases({
        // The element under the cursor is removed: the walk goes on after it.
        {"$a = [5, 6, 7, 8]; foreach ($a) { if ($_ == 5) { $a.remove(6); } print $_; }",
         "5|7|8"},
        {"$a = []; for ($i = 0; $i < 20; $i++) { $a[] = $i; } $n = 0;"
         "foreach ($a) { $a.remove($_); $n++; } print $n; print $a.count;",
         "20|0"},
        {"$a = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11];"
         "foreach ($a) { if ($_ == 0) { $a.remove(10); $a.remove(2); } print $_; }",
         "0|1|11|3|4|5|6|7|8|9"},
        {"$a = [1, 2, 3]; foreach ($a) { $a[2] = 9; print $_; }", "1|2|9"},
        {"$a = [0, 1, 2]; foreach ($a) { if ($_ == 0) { $a[10] = 'ten'; $a['1a'] = 'q'; }"
         "print $_; }",
         "0|1|ten|q|2"},
        {"$a = [0, 1]; $a['x'] = 'X'; foreach ($a) { if ($_ == 0) { $a[2] = 2; } print $_; }",
         "0|1|2|X"},
        // The cursor stands on "0a", outside the run, when the run is cut after "0".
        {"$a = [0, 1, 2]; $a['0a'] = 'p'; foreach ($a) { if ($_ == 0) { $a.remove(1); }"
         "print $_; }",
         "0|p|2"},
        {"$a = [0, 1]; foreach ($a) { if ($_ == 1) { $a[] = 2; } print $_; }", "0|1"},
        {"$a = [0, 1, 2]; foreach ($a) { $a = [7, 8, 9]; print $_; }", "0|8|9"},
    });
}

// Assigning an array copies it at every depth, so changing $c[0][0] leaves $m alone. Appending $a
// to itself stores its contents before the append, so no cycle forms: [1] becomes [1, [1]], then
// gains a two-element copy of that.
TEST(LangArrays, CopiesAndNestedArrays) {
    expectScriptCases({
        {"$a = [1, 2]; $a['k'] = 3; $b = $a; $b[] = 4; $b[0] = 9; print $a; print $b;",
         "123|9243"},
        {"$m = [[1, 2], [3]]; $m[0][] = 5; $m[1][0] += 10; print $m[0]; print $m[1];"
         "$c = $m; $c[0][0] = 7; print $m[0][0]; print $c[0][0];",
         "125|13|1|7"},
        {"$a = [1]; $a[] = $a; $a[] = $a; print $a.count; print $a[2].count; print $a;",
         "3|2|1111"},
    });
}
