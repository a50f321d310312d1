// Value operators, assignments and in-place operators.
#include "support/mvScriptRunner.h"

#include <gtest/gtest.h>

// The left operand's kind sets the kind of the result, and the right operand is converted to it.
// In 1 + 2.5 the 2.5 is cut to 2 and gives 3, while 2.5 + 1 stays a float.
TEST(LangOperators, LeftKindDecides) {
    // A case holds the script, its output with "|" between prints, and optionally the expected
    // errors. Chains group from the left: 'a' + 1 + 2 becomes 'a1' and then 'a12', but 1 + 2 + '4'
    // adds 4 to the integer 3.
    expectScriptCases({
        {"print 1 + 2.5; print 2.5 + 1;", "3|3.50"},
        {"print 'a' + 1 + 2; print 1 + 2 + '4';", "a12|7"},
        {"print 'n=' + 5;", "n=5"},
        {"print -'5'; print -1.5;", "-5|-1.50"},
        {"$s = 'x'; $t = (+$s) + 'y'; print $t;", "xy"},
        {"print true + 1;", "2"},
        {"print [1, 2] + 1;", "3"},
    });
}

// Integer division cuts toward zero, and an integer left side converts the divisor first, so 7 /
// 0.5 divides by 0 and reports, while 7.0 / 0.5 works. Integer remainders keep the sign of the
// left operand; float remainders take the sign of the divisor: (-5.5) % 2 is -5.5 + 6 = 0.5.
// Without parentheses the minus applies last, so -5.5 % 2 is -(1.5).
TEST(LangOperators, DivisionAndRemainder) {
    expectScriptCases({
        {"$a = 7 / 2; $b = (-7) / 2; $c = 7.0 / 2; print $a; print $b; print $c;", "3|-3|3.50"},
        // A call name followed by "(" takes the parentheses as its argument list.
        {"print (-7) / 2;", "-7"},
        {"print 7 / 0;", "", {"Division by zero"}},
        {"print 7 / 0.5;", "", {"Division by zero"}},
        {"print 7.0 / 0.0;", "", {"Division by zero"}},
        {"print 7.0 / (-0.0);", "", {"Division by zero"}},
        {"print 7 % 0;", "", {"Division by zero"}},
        {"print 7.0 / 0.5;", "14.0"},
        {"$a = 5.5 % 2; $b = (-5.5) % 2; $c = -5.5 % 2; print $a; print $b; print $c;",
         "1.50|0.500|-1.50"},
        {"$a = (-5) % 3; $b = (-7.5) % 2.0; $c = 7.5 % (-2.0); print $a; print $b; print $c;",
         "-2|0.500|-0.500"},
    });
}

// Results keep their low 32 bits. The lowest integer divided by -1 has no 32-bit answer and is
// undefined in plain C++, so the quotient must come back as the same lowest integer and the
// remainder as 0. Shift counts use their low five bits: 33 shifts by 1, and -1 shifts by 31, which
// sets just the sign bit.
TEST(LangOperators, IntegerArithmeticWrapsWithoutTraps) {
    expectScriptCases({
        {"$m = -2147483647 - 1; print $m / (-1); print $m % (-1);", "-2147483648|0"},
        {"$m = -2147483647 - 1; $q = $m; $q /= -1; $r = $m; $r %= -1; print $q; print $r;",
         "-2147483648|0"},
        {"print 2147483647 + 1; print 65536 * 65536; print -(-2147483647 - 1);",
         "-2147483648|0|-2147483648"},
        {"$i = 2147483647; $i++; print $i; $i--; print $i;", "-2147483648|2147483647"},
        {"$i = 2147483647; $i += 1; print $i; $i *= 2; print $i;", "-2147483648|0"},
        {"print 1 << 32; print 1 << 33; print -8 >> 1; print 1 << -1;", "1|2|-4|-2147483648"},
        {"print -1 >> 40;", "-1"},
    });
}

// && and || give back the deciding operand, not a boolean, and 0 && $x never reads $x, hence no
// undefined report; ^^ gives a boolean. Comparisons follow the left kind: '10' < 9 compares text
// and holds, 10 < '9' compares numbers and fails. With a boolean on the left, == compares truth
// values, but true < 5 compares 1 with 5.
TEST(LangOperators, LogicAndComparison) {
    expectScriptCases({
        {"print 0 && $x; print '' || 7; print 1 ^^ 1; print 1 ^^ 0;", "0|7|false|true"},
        {"print 2 && 'yes'; print 0 || 0.0;", "yes|0.000000"},
        {"print $u ? 3;", "3", {"Undefined variable: u"}},
        {"print 'abc' < 'abd'; print 'ab' < 'abc'; print '10' < 9; print 10 < '9';",
         "true|true|true|false"},
        {"print true == 5; print true < 5; print false != 0;", "true|true|false"},
        {"print 1.5 >= 1.5; print 2 <= 1; print 'b' > 'a';", "true|false|true"},
        {"print !0; print !'x'; print ~5; print 6 & 3; print 6 | 3; print 6 ^ 3;",
         "true|false|-6|2|7|5"},
        {"$r = $u + 1; print $r;", "", {"Undefined variable: u", "Undefined variable: r"}},
    });
}

// In-place operators keep the variable's kind: 5 += 2.9 adds 2 and gives 7. An operator the kind
// lacks, or a zero divisor, reports and leaves the old value. Plain = may change the kind, but an
// undefined right side leaves the target as it was.
TEST(LangOperators, Assignment) {
    // $y = $x copies, so changing $y spares $x, yet a variable assigned from $o.value stays tied
    // to the property: setting $v to 9 changes the object.
    expectScriptCases({
        {"$a = 5; $a += 2.9; print $a; $f = 1.5; $f += 1; print $f;", "7|2.50"},
        {"$s = 'x'; $s += 1; print $s;", "x1"},
        {"$b = true; $b += 1; print $b;", "true", {"Operator += undefined for this type"}},
        {"$b = true; $b &&= 0; print $b; $b ||= 'yes'; print $b; $b ^^= 1; print $b;",
         "false|true|false"},
        {"$i = 3; $i &&= 1; print $i;", "3", {"Operator &&= undefined for this type"}},
        {"$s = 'a'; $s -= 1;", "", {"Operator -= undefined for this type"}},
        {"$s = 'a'; $s *= 1;", "", {"Operator *= undefined for this type"}},
        {"$s = 'a'; $s /= 1;", "", {"Operator /= undefined for this type"}},
        {"$s = 'a'; $s %= 1;", "", {"Operator %= undefined for this type"}},
        {"$f = 1.5; $f ||= 1;", "", {"Operator ||= undefined for this type"}},
        {"$f = 1.5; $f ^^= 1;", "", {"Operator ^^= undefined for this type"}},
        {"$f = 1.5; $f &= 1;", "", {"Operator &= undefined for this type"}},
        {"$f = 1.5; $f |= 1;", "", {"Operator |= undefined for this type"}},
        {"$f = 1.5; $f ^= 1;", "", {"Operator ^= undefined for this type"}},
        {"$f = 1.5; $f <<= 1;", "", {"Operator <<= undefined for this type"}},
        {"$f = 1.5; $f >>= 1;", "", {"Operator >>= undefined for this type"}},
        {"$i = 7; print $i /= 0; print $i;", "7|7", {"Division by zero"}},
        {"$i = -7; $i %= 2; print $i; $f = -7.5; $f %= 2; print $f;", "-1|0.500"},
        {"$i = 1; $i <<= 33; print $i; $i |= 4; print $i; $i ^= 1; print $i;", "2|6|7"},
        {"$i = 5; $j = $i++; print $i; print $j; $j = ++$i; $j++; print $i; print $j;",
         "6|5|7|8"},
        {"$b = true; $c = $b!!; print $b; print $c; $c = !!$b; print $b; print $c;",
         "false|true|true|true"},
        {"$i = 5; $j = $i~~; print $i; print $j;", "-6|5"},
        {"$f = 1.5; print $f++; print $f; print ++$f;", "1|1.50|1.50"},
        {"$x ?= 5; print $x; $x ?= 6; print $x;", "5|5", {"Undefined variable: x"}},
        {"$a = 1; $a = $u; print $a;", "1", {"Undefined variable: u"}},
        {"$x = 5; $y = $x; $y += 1; print $x; print $y;", "5|6"},
        {"$a = 1; $a = 'text'; print $a; $a = 2.5; print $a;", "text|2.50"},
        {"print (1 + 2) = 3;", "3"},
        {"$o = test_object(); $o.value += 5; $o.value++; print $o.value;", "6"},
        {"$o = test_object(); $v = $o.value; $v = 9; print $o.value;", "9"},
    });
}

// Literals and constants must read the same after every write attempt, since a function body runs
// again with the same literals. A parameter given a literal works on its own value, so f(0)
// returns 1 on both calls. Variables passed in are shared: assigning the same kind changes the
// caller's value, but assigning 5 to a parameter holding text leaves the caller's 'x'.
TEST(LangOperators, LiteralsAndConstantsAreReadOnly) {
    // The foreach over a literal array reports four times, for two elements in each of two calls,
    // and the array still prints as 12.
    expectScriptCases({
        {"++0; print 0; print 0 + 0;", "0|0"},
        {"0 = 5; print 0;", "0", {"Target not assignable"}},
        {"true!!; print true;", "true"},
        {"function f($a) { $a = 5; } f(0); print 0;", "0"},
        {"function f($a) { $a++; return $a; } print f(0); print f(0);", "1|1"},
        {"function f($a) { $a += 'x'; return $a; } print f(''); print '' + 'y';", "x|y"},
        {"0 += 1; print 0;", "0", {"Target not assignable"}},
        {"true = false; print true;", "true", {"Target not assignable"}},
        {"MVSCRIPT_VERSION = 'x'; print MVSCRIPT_VERSION;", "3.0.0", {"Target not assignable"}},
        {"$c = MVSCRIPT_BLOCKCOUNT; MVSCRIPT_VARIANTCOUNT = 5; print MVSCRIPT_VARIANTCOUNT > 5;",
         "true",
         {"Target not assignable"}},
        {"with (5) { $_ = 6; } print 5;", "5", {"Target not assignable"}},
        {"function f() { foreach ([1, 2]) { $_ += 1; } return [1, 2]; } print f(); print f();",
         "12|12",
         {"Target not assignable", "Target not assignable", "Target not assignable",
          "Target not assignable"}},
        {"function f() { $x = [1]; $x[] = 2; return $x; } print f(); print f();", "12|12"},
        {"[1][] = 2;", "", {"Target not assignable"}},
        // Variables keep their by-reference behaviour.
        {"function f($a) { $a = 5; } $v = 1; f($v); print $v; $t = 'x'; f($t); print $t;",
         "5|x"},
        {"$a = [1, 2]; foreach ($a) { $_ += 1; } print $a;", "23"},
        {"$a = [1]; function g($x) { $x[] = 2; } g($a); print $a;", "12"},
    });
}
