// Lexical rules: operator tokens, comments, line counting, literals.
#include "support/mvScriptRunner.h"

#include <gtest/gtest.h>

TEST(LangLexer, OperatorTokensTakeTheLongestMatch) {
    expectScriptCases({
        {"$a = 5; print $a+++1; print $a;", "6|6"},
        {"$a = 1; $a<<=2; print $a;", "4"},
        {"$a = 8; $a>>=2; print $a;", "2"},
        {"$a = -1; print $a==-1;", "true"},
        {"$a = true; $a^^=1; print $a;", "false"},
        {"print 1 @@ 2;", "1", {"Invalid operator: @@"}},
        {"print 1 # 2;", "1", {"Invalid operator: #"}},
        // "+@" is no token: "+" is read, then "@" alone.
        {"print 1 +@ 2;", "", {"Invalid operator: @"}},
    });
}

TEST(LangLexer, CommentsAndBlanks) {
    expectScriptCases({
        {"/* a */ /**/ print 1; // c\n print /* x */ 2;", "1|2"},
        {"/* a ***/ print 1;", "1"},
        {"/*/ print 1; */ print 2;", "2"},
        {"/* a *//* b */print 3;", "3"},
        {"// only a comment", ""},
        {"print 4; /* never closed", "4", {"*/ expected, but end of text found"}},
        {"/* /* nested */ print 5;", "5"},
        {"print\xE9 6;", "6"},
    });
}

TEST(LangLexer, LinesAreCountedFromOneInReports) {
    mvScriptRunner runner;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"\n\n$u;", "Scripting error in \"test.script\" at line 3\nUndefined variable: u"},
        {"/*\n\n*/ $u;", "Scripting error in \"test.script\" at line 3\nUndefined variable: u"},
        {"/**\n*/ $u;", "Scripting error in \"test.script\" at line 2\nUndefined variable: u"},
        {"// x\n$u;", "Scripting error in \"test.script\" at line 2\nUndefined variable: u"},
        // A newline inside a string literal is not counted.
        {"$s = 'a\nb'; $u;", "Scripting error in \"test.script\" at line 1\nUndefined variable: u"},
        // Parse errors in a top-level statement name the line of the error.
        {"\n\n@;", "Scripting error in \"test.script\" at line 3\nInvalid operator: @"},
        {"$a = 1;\n$b = (1 +\n 2 @ 3);", "Scripting error in \"test.script\" at line 3\nInvalid operator: @"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        runner.clear();
        runner.run(text);
        EXPECT_EQ(runner.errors(), std::vector<std::string>{error});
    }
}

TEST(LangLexer, Literals) {
    expectScriptCases({
        {"print 007;", "7"},
        {"print 1.;", "1.00"},
        {"print 2.50 + 0.5;", "3.00"},
        {"print 1.2.3;", "", {"Invalid number", "Current variable ($_) undefined"}},
        {"print \"it's\";", "it's"},
        {"print 'say \"hi\"';", "say \"hi\""},
        {"print 'a\nb';", "a\nb"},
        // The text ends inside the literal: its statement is reported and not run.
        {"print 'abc", "", {"Unterminated string"}},
        {"print '';", ""},
        {"print 'x' + '';", "x"},
        {"print 4294967296 == 2147483647;", "true"},
    });
}

TEST(LangLexer, NamesHaveNoFixedLimit) {
    const std::string name(1000, 'n');
    const std::string text(1000, 't');
    expectScriptCases({
        {("$" + name + " = 1; print $" + name + ";").c_str(), "1"},
        {("print '" + text + "' == '" + text + "';").c_str(), "true"},
        {("print " + std::string(300, '1') + " > 0;").c_str(), "true"},
    });
}

TEST(LangLexer, ExpectedCharacterMessages) {
    expectScriptCases({
        {"if 1) print 2;", "2", {"( expected, but 1 found"}},
        {"if (0) { $b = 1 } $c = 2;", "", {"} expected, but end of text found"}},
        {"while (1) { break } }", "", {"; expected, but } found"}},
        // An empty element ends the list; the rest of the statement no longer fits, which the
        // first message of the statement already says.
        {"print [1, , 2];", "", {"] expected, but , found"}},
    });
}
