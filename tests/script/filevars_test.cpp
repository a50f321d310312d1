// Rewriting the assignment lines of script variables in a script file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mvFileIndex.h"
#include "script/mvFileVars.h"
#include "script/mvRef.h"
#include "script/mvScript.h"
#include "script/mvVArray.h"
#include "script/mvValueFactory.h"
#include "support/mvFileTraps.h"
#include "support/mvPackageWriter.h"
#include "support/mvPlainUser.h"
#include "support/mvScriptRunner.h"
#include "support/mvTempDirectory.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// Rewrites text; the new text, or "refused".
std::string rewritten(const std::string& text, const std::vector<mvFileVar>& vars) {
    return rewriteFileVars(text, vars).value_or("refused");
}

TEST(FileVars, RewriteReplacesTheWholeAssignmentStatement) {
    mvScriptRunner language;
    struct Case {
        std::string text;
        std::vector<mvFileVar> vars;
        std::string result;
    };
    const Case cases[] = {
        // The last top-level statement that assigns the variable with "=" decides its value:
        // it is rewritten when it begins a line with "$name ", else the new one follows it.
        {"$a = 2;\n$ab = 3;\n$a= 4;\n $a = 5;\n$a == 6;\n$a += 1;\n$a = 6;\n",
         {{"a", "7"}, {"b", "\"hello\""}, {"ab", "8"}},
         "$a = 2;\n$ab = 8;\n$a= 4;\n $a = 5;\n$a == 6;\n$a += 1;\n$a = 7;\n$b = \"hello\";\n"},
        {"$volume = 5;\nprint($volume);\n$volume = 7;\n", {{"volume", "9"}},
         "$volume = 5;\nprint($volume);\n$volume = 9;\n"},
        {"$volume = 5;\n$x = 1; $volume = 7;\n", {{"volume", "9"}},
         "$volume = 5;\n$x = 1; $volume = 7;\n$volume = 9;\n"},
        {"$volume = 5;\n$volume= 7;\n", {{"volume", "9"}}, "$volume = 5;\n$volume= 7;\n$volume = 9;\n"},
        {"$v = 1;\nglobal $v = 2;\n$w = $v;\n", {{"v", "3"}}, "$v = 1;\nglobal $v = 2;\n$w = $v;\n$v = 3;\n"},
        {"$v = 1;\nglobal $vv = 2;\n", {{"v", "3"}}, "$v = 3;\nglobal $vv = 2;\n"},
        {"$a == 6;\n$a = 1;\n", {{"a", "2"}}, "$a == 6;\n$a = 2;\n"},
        // Assignments over several lines, with statements or comments after them.
        {"$list = [1,\n  2];\n$x = 1;\n", {{"list", "[3]"}}, "$list = [3];\n$x = 1;\n"},
        {"$count = 0; load('other.script');\n", {{"count", "5"}},
         "$count = 5; load('other.script');\n"},
        {"$a = 'x;\ny' + /* ; */ 'z'; // old\n$b = 1;\n", {{"a", "1"}},
         "$a = 1; // old\n$b = 1;\n"},
        // Lines inside comments, strings and bodies are not statements of the text.
        {"/*\n$a = 1;\n*/\n$s = 'x\n$a = 2;';\nif (1) {\n$a = 3;\n}\n", {{"a", "9"}},
         "/*\n$a = 1;\n*/\n$s = 'x\n$a = 2;';\nif (1) {\n$a = 3;\n}\n$a = 9;\n"},
        // Every byte not written stays, CRs in and out of strings included; new lines take the
        // line end of the text's first line. A variable named twice is written once.
        {"$a = 2;\r\n$b = 1;", {{"a", "7"}}, "$a = 7;\r\n$b = 1;"},
        {"$s = 'x\r\ny';\r\n$a = 1;\r\n", {{"a", "2"}}, "$s = 'x\r\ny';\r\n$a = 2;\r\n"},
        {"$s = 'x\r\ny';\r\n$b = 1", {{"a", "2"}, {"b", "3"}}, "$s = 'x\r\ny';\r\n$b = 3;\r\n$a = 2;\r\n"},
        {"$s = 'x\r\ny'; /* \r */", {{"a", "2"}}, "$s = 'x\r\ny'; /* \r */\r\n$a = 2;\r\n"},
        {"// settings", {{"a", "1"}, {"a", "1"}}, "// settings\n$a = 1;\n"},
        {"$a = 0;\n", {{"a", "1"}, {"a", "1"}}, "$a = 1;\n"},
        // After function definitions that end the text, new statements go in front of them
        // (text after them would continue their statement).
        {"$x = 1;\nfunction f() { return 2; }\n", {{"a", "1"}},
         "$x = 1;\n$a = 1;\nfunction f() { return 2; }\n"},
        {"function f() {\n}\ndestructor { print(1); }", {{"a", "1"}},
         "$a = 1;\nfunction f() {\n}\ndestructor { print(1); }"},
        {"$x = 1; function f() { }\r\n", {{"a", "1"}}, "$x = 1;\r\n$a = 1;\r\n function f() { }\r\n"},
        // An assignment right after function or destructor definitions is a target like any
        // other: the parser reads it as one statement with them.
        {"function f() { return 2; }\n$x = 1;\n", {{"x", "5"}}, "function f() { return 2; }\n$x = 5;\n"},
        {"$x = 0;\ndestructor { }\r\nfunction g($a) {\n  $x = 3;\n}\n$x = 1;\n$y = 2;\n", {{"x", "5"}, {"y", "6"}},
         "$x = 0;\ndestructor { }\r\nfunction g($a) {\n  $x = 3;\n}\n$x = 5;\n$y = 6;\n"},
        {"function f() { } $x = 1;\n", {{"x", "5"}}, "function f() { } $x = 1;\n$x = 5;\n"},
        {"", {{"a", "1"}}, "$a = 1;\n"},
        // The engine reads a text up to its first zero byte: nothing from there on changes.
        {"$a = 1;\n\0$b = 1;\n"s, {{"a", "2"}}, "$a = 2;\n\0$b = 1;\n"s},
        {"$b = 1;\r\n\0\r\n$a = 1;\r"s, {{"a", "1"}}, "$b = 1;\r\n$a = 1;\r\n\0\r\n$a = 1;\r"s},
        // A text that does not parse: nothing changes from the statement with the first error
        // on (what ran still runs, what a string swallowed stays swallowed). Statements before
        // it are targets as usual; a variable without one goes on a line just above it.
        {"$x = 1;\r\n$b = 'open\r\nkeep;\r\n", {{"x", "2"}, {"a", "1"}},
         "$x = 2;\r\n$a = 1;\r\n$b = 'open\r\nkeep;\r\n"},
        {"$b = 'open\n", {{"a", "1"}}, "$a = 1;\n$b = 'open\n"},
        {"$x = 1;\n  \t$b = 'open", {{"a", "1"}}, "$x = 1;\n$a = 1;\n  \t$b = 'open"},
        {"$x = 1; $b = 'open", {{"a", "1"}}, "$x = 1;\n$a = 1;\n $b = 'open"},
        {"$x = 1;\r$b = 'open", {{"a", "1"}}, "$x = 1;\n$a = 1;\n\r$b = 'open"},
        {"/* c\n */ $b = 'open", {{"a", "1"}}, "/* c\n */\n$a = 1;\n $b = 'open"},
        {"$a = 1;\n+;\nprint(1);\n", {{"a", "3"}, {"b", "1"}}, "$a = 3;\n$b = 1;\n+;\nprint(1);\n"},
        {"$a = 'one\n$b = 1;\n';\n$c = 'open\nprint(1);\n", {{"a", "2"}, {"b", "3"}},
         "$a = 2;\n$b = 3;\n$c = 'open\nprint(1);\n"},
        {"$ab =s\n$a = 2;\n$x = 'open\n", {{"a", "1"}, {"ab", "3"}},
         "$ab = 3;\n$a = 1;\n$x = 'open\n"},
        {"$a = 2<\n$ab = = 1;\n$x = 'open\n", {{"a", "1"}, {"ab", "3"}},
         "$a = 1;\n$ab = 3;\n$x = 'open\n"},
        // Refused when a line of the kept part begins with a variable written: it could set
        // the variable again after the new statement.
        {"$c = 1;\n$b = \"oops, a quote left open\nkeep me 1;\nkeep me 2;", {{"b", "5"}},
         "refused"},
        {"$x = 'open\n$b = 1;\nkeep;\n", {{"b", "5"}}, "refused"},
        {"$b = (1;\n$b = 2;\n", {{"b", "3"}}, "refused"},
        {"$a = 5 /*\n$b = 1;", {{"a", "7"}}, "refused"},  // the comment left open is reported
        // Only the first line of a statement that is more than the assignment, when the engine
        // then runs nothing else.
        {"$b = 1;\n$a = 5", {{"a", "7"}}, "$b = 1;\n$a = 7;"},
        {"$a = 1 +\n2", {{"a", "7"}}, "refused"},
        // A comment left open is reported: new statements go in front of it.
        {"$b = 1;\n/* open", {{"a", "1"}}, "$b = 1;\n$a = 1;\n/* open"},
        // A text that parses, where a new statement would not be read as one.
        {"$b = 1", {{"a", "1"}}, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(c.result, rewritten(c.text, c.vars));
        // A second rewrite of distinct variables changes nothing.
        const auto sameName = [](const mvFileVar& a, const mvFileVar& b) {
            return a.name == b.name;
        };
        const bool distinct =
            std::adjacent_find(c.vars.begin(), c.vars.end(), sameName) == c.vars.end();
        if (distinct && c.result != "refused") {
            EXPECT_EQ(c.result, rewritten(c.result, c.vars));
        }
    }
}

// A variable given with its value is written only when the new text's parse reads its literal
// back as that value, in place.
TEST(FileVars, RewriteReadsEachLiteralBackInTheNewText) {
    mvScriptRunner language;
    mvRef pair(new mvVArray);
    for (const int32_t number : {1, 2}) {
        mvRef element(makeVInt(number));
        static_cast<mvVArray*>(pair.get())->append(element.get());
    }
    mvRef seven(makeVInt(7));
    mvRef negativeZero(makeVFloat(-0.0f));
    mvRef text(makeVString("a\"b'"));
    struct Case {
        const mvVariant* value;
        std::string literal;
        bool written;
    };
    const Case cases[] = {
        {seven.get(), "7", true},
        {seven.get(), "8", false},
        {seven.get(), "7.0", false},
        {seven.get(), "[7]", false},
        {negativeZero.get(), "-0.0", true},
        {negativeZero.get(), "0.0", false},
        {pair.get(), "[1, 2]", true},
        {pair.get(), "[1, 2, 3]", false},
        {pair.get(), "[2, 1]", false},
        {pair.get(), "[1, 2.0]", false},
        {text.get(), "'a\"b' + \"'\"", true},
        {text.get(), "'a\"b'", false},
        {seven.get(), "$v", false},  // no constant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        const std::optional<std::string> result =
            rewriteFileVars("$v = 0;\n", {{"v", c.literal, c.value}});
        EXPECT_EQ(c.written, result.has_value());
        if (result) {
            EXPECT_EQ("$v = " + c.literal + ";\n", *result);
        }
        // Without the value the literal is not read back: every one is written.
        EXPECT_TRUE(rewriteFileVars("$v = 0;\n", {{"v", c.literal}}).has_value());
    }
}

TEST(FileVars, QuoteScriptText) {
    struct Case {
        std::string text;
        std::optional<std::string> literal;
    };
    const Case cases[] = {
        {"hello", "\"hello\""},
        {"", "\"\""},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"both ' and \"", "\"both ' and \" + '\"'"},
        {"\"'\"", "'\"' + \"'\" + '\"'"},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {std::string("nul\0", 4), std::nullopt},
        {"\xc3\xa9\xff", "\"\xc3\xa9\xff\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(c.literal, quoteScriptText(c.text));
    }
}

// The names in folder.
Lines namesIn(const fs::path& folder) {
    Lines names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class WriteFileVars : public ::testing::Test {
protected:
    mvTempDirectory dir;
};

TEST_F(WriteFileVars, RewritesKeepingLineEnds) {
    mvScriptRunner language;  // the rewrite parses with the script parser
    writeBytes("s.script", "x = 1;\r\n$a = 2;\r\n$speedMax = 1; // kept");
    ASSERT_TRUE(writeFileVars("s.script", {{"a", "7"}, {"b", "\"hello\""}}));
    EXPECT_EQ("x = 1;\r\n$a = 7;\r\n$speedMax = 1; // kept\r\n$b = \"hello\";\r\n", readBytes("s.script"));
}

TEST_F(WriteFileVars, MissingFileIsCreated) {
    mvScriptRunner language;  // the rewrite parses with the script parser
    ASSERT_TRUE(writeFileVars("new.script", {{"a", "1"}}));
    EXPECT_EQ("$a = 1;\n", readBytes("new.script"));
    EXPECT_FALSE(writeFileVars("no/such/dir.script", {{"a", "1"}}));
    EXPECT_FALSE(writeFileVars("", {{"a", "1"}}));
}

TEST_F(WriteFileVars, LeavesNoTemporaryFileAndKeepsTheMode) {
    mvScriptRunner language;  // the rewrite parses with the script parser
    writeBytes("s.script", "$a = 1;\n");
    fs::permissions("s.script", fs::perms(0640));
    ASSERT_TRUE(writeFileVars("s.script", {{"a", "2"}}));
    EXPECT_EQ(fs::perms(0640), fs::status("s.script").permissions() & fs::perms::mask);
    EXPECT_EQ(Lines{"s.script"}, namesIn("."));
}

// A symbolic link stays a link and its target gets the text; a dangling link's target is made,
// as a missing script is.
TEST_F(WriteFileVars, FollowsSymbolicLinks) {
    mvScriptRunner language;  // the rewrite parses with the script parser
    struct Case {
        const char* link;
        const char* target;
        const char* before;  // null: the target is missing
    };
    const Case cases[] = {
        {"link.script", "real/s.script", "$a = 1;\n"},
        {"dangling.script", "real/made.script", nullptr},
    };
    fs::create_directory("real");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        if (c.before) writeBytes(c.target, c.before);
        fs::create_symlink(c.target, c.link);
        ASSERT_TRUE(writeFileVars(c.link, {{"a", "2"}}));
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ("$a = 2;\n", readBytes(c.target));
    }
}

TEST_F(WriteFileVars, UnreadableFileIsLeftAlone) {
    mvScriptRunner language;  // the rewrite parses with the script parser
    fs::create_directory("dir.script");
    EXPECT_FALSE(writeFileVars("dir.script", {{"a", "1"}}));
    EXPECT_TRUE(fs::is_directory("dir.script"));


    if (geteuid() != 0) {
        writeBytes("secret.script", "$a = 1;\n");
        fs::permissions("secret.script", fs::perms::owner_write);
        EXPECT_FALSE(writeFileVars("secret.script", {{"a", "2"}}));
        fs::permissions("secret.script", fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ("$a = 1;\n", readBytes("secret.script"));

        writeBytes("readonly.script", "$a = 1;\n");
        fs::permissions("readonly.script", fs::perms::owner_read);
        EXPECT_FALSE(writeFileVars("readonly.script", {{"a", "2"}}));
        EXPECT_EQ("$a = 1;\n", readBytes("readonly.script"));
    }
}

// A script the user may write is rewritten in a folder the user may not change (in place), as
// an editor saves it; run as a plain user, whom root's rights would hide.
TEST_F(WriteFileVars, AScriptInALockedFolderIsRewritten) {
    mvScriptRunner language;  // the rewrite parses with the script parser
    const uid_t user = plainUser();
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory("locked");
    writeBytes("locked/s.script", "$a = 1;\n");
    if (user != geteuid()) {
        ASSERT_EQ(0, lchown("locked", user, user));
        ASSERT_EQ(0, lchown("locked/s.script", user, user));
    }
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    const int status = runAs(user, [] { return writeFileVars("locked/s.script", {{"a", "2"}}) ? 0 : 1; });
    fs::permissions("locked", fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("$a = 2;\n", readBytes("locked/s.script"));
    EXPECT_EQ(Lines{"s.script"}, namesIn("locked"));
}

// A value's kind and content, floats bit for bit, arrays with their keys.
std::string describe(mvVariant* value) {
    switch (value->typeId()) {
    case VT_FLOAT:
        return "float " + std::to_string(std::bit_cast<uint32_t>(value->toFloat()));
    case VT_ARRAY: {
        std::string text = "[";
        for (const std::string& key : static_cast<mvVArray*>(value)->keys()) {
            mvRef element(value->getItem(key));
            text += key + ": " + describe(element.get()) + "; ";
        }
        return text + "]";
    }
    default:
        return std::to_string(value->typeId()) + " " + value->toText();
    }
}

mvVariant* makeArray(const std::vector<std::pair<std::string, mvVariant*>>& elements) {
    mvVariant* array = makeVArray();
    for (const auto& [key, element] : elements) {
        array->setItem(key, element);
        element->release();
    }
    return array;
}

mvVariant* makeList(const std::vector<mvVariant*>& elements) {
    std::vector<std::pair<std::string, mvVariant*>> keyed;
    for (mvVariant* element : elements) {
        keyed.emplace_back(std::to_string(keyed.size()), element);
    }
    return makeArray(keyed);
}

// Every kind of value, saved with updateFileVars and loaded again from the file: the value that
// comes back equals the saved one, or the save is refused and the file stays as it was.
TEST_F(WriteFileVars, ValuesRoundTripThroughTheFile) {
    using limits = std::numeric_limits<float>;
    std::string field = "say \"hi\"";
    std::vector<mvVariant*> eleven;
    for (int32_t i = 0; i < 11; ++i) {
        eleven.push_back(makeVInt(i * 10));
    }
    struct Case {
        mvVariant* value;
        std::optional<std::string> literal;  // none: refused
    };
    const Case cases[] = {
        {makeVBool(true), "true"},
        {makeVBool(false), "false"},
        {makeVInt(0), "0"},
        {makeVInt(-7), "-7"},
        {makeVInt(INT32_MAX), "2147483647"},
        {makeVInt(INT32_MIN), "-2147483647 - 1"},
        {makeVFloat(1.23456f), "1.23456"},
        {makeVFloat(12345.678f), "12345.678"},
        {makeVFloat(0.1f), "0.1"},
        {makeVFloat(-2.0f), "-2.0"},
        {makeVFloat(0.0f), "0.0"},
        {makeVFloat(-0.0f), "-0.0"},
        {makeVFloat(16777216.0f), "16777216.0"},
        {makeVFloat(limits::max()), "340282346638528859811704183484516925440.0"},
        {makeVFloat(-limits::min()), "-0." + std::string(37, '0') + "11754944"},
        {makeVFloat(limits::denorm_min()), "0." + std::string(44, '0') + "1"},
        {makeVFloat(1e-30f), "0." + std::string(29, '0') + "1"},
        {makeVFloat(limits::infinity()), std::nullopt},
        {makeVFloat(-limits::infinity()), std::nullopt},
        {makeVFloat(limits::quiet_NaN()), std::nullopt},
        {makeVString(""), "\"\""},
        {makeVString("it's"), "\"it's\""},
        {makeVStringPtr(&field), "'say \"hi\"'"},
        {makeVString("it's \"x\""), "\"it's \" + '\"x\"'"},
        {makeVString("two\nlines\t;"), "\"two\nlines\t;\""},
        {makeVString("cr\r\n"), "\"cr\r\n\""},
        {makeList({}), "[]"},
        {makeList({makeVInt(1), makeVFloat(-0.5f), makeVString("a\"b'c"),
                   makeList({makeVBool(false), makeList({})})}),
         "[1, -0.5, 'a\"b' + \"'c\", [false, []]]"},
        {makeList(eleven),
         "[0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100]"},
        {makeArray({{"name", makeVInt(1)}}), std::nullopt},
        {makeArray({{"0", makeVInt(1)}, {"2", makeVInt(2)}}), std::nullopt},
        {makeList({makeVInt(1), makeVFloat(limits::quiet_NaN())}), std::nullopt},
        {makeVObject(nullptr), std::nullopt},
    };
    for (const Case& c : cases) {
        mvRef value(c.value);
        SCOPED_TRACE(describe(value.get()));
        const std::string original = "// saved\n$other = 1;\n";
        writeBytes("s.script", original);
        mvScriptRunner runner;
        mvScript* saver = runner.load("", "s.script");
        saver->setGlobal("v", value->clone());
        mvRef name(makeVString("v"));
        const bool saved = saver->updateFileVars({name.get()});
        EXPECT_EQ(c.literal.has_value(), saved);
        if (!saved) {
            EXPECT_EQ(original, readBytes("s.script"));
            continue;
        }
        const std::string file = readBytes("s.script");
        EXPECT_EQ(original + "$v = " + c.literal.value_or("") + ";\n", file);
        mvRef loaded(runner.load(file, "s.script")->getGlobal("v"));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(describe(value.get()), describe(loaded.get()));
        EXPECT_EQ(std::vector<std::string>{}, runner.messages());
    }
}

// prefix followed by number, built in place (GCC 12 warns falsely about "text" + std::string).
std::string numbered(const char* prefix, int32_t number) {
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

// Large saves: one long array (of every kind of element, nested ones included) and many
// variables at once, saved twice over a file of other lines; loading the file gives each value
// back whole, in order, and the other lines stay where they were.
TEST_F(WriteFileVars, LargeSavesReadBackWholeAndInOrder) {
    constexpr int32_t ELEMENTS = 50000;
    constexpr int32_t VARIABLES = 2000;
    auto* numbers = new mvVArray;
    for (int32_t i = 0; i < ELEMENTS; ++i) {
        mvVariant* element = i % 4 == 0   ? makeVInt(i)
                             : i % 4 == 1 ? makeVFloat(float(i) / 8)
                             : i % 4 == 2 ? makeVString(numbered("t", i))
                                          : makeList({makeVInt(i), makeVBool(i % 8 == 3)});
        numbers->append(element);
        element->release();
    }
    mvRef array(numbers);
    const std::string original = "// saved\n$kept = 1;\n$v1 = 0;\n";
    writeBytes("s.script", original);
    mvScriptRunner runner;
    mvScript* saver = runner.load("", "s.script");
    saver->setGlobal("numbers", array->clone());
    std::vector<mvRef> names;
    names.emplace_back(makeVString("numbers"));
    for (int32_t i = 0; i < VARIABLES; ++i) {
        saver->setGlobal(numbered("v", i), makeVInt(i * 3));
        names.emplace_back(makeVString(numbered("v", i)));
    }
    mvArgList args;
    for (const mvRef& name : names) args.push_back(name.get());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first save" : "saved again over the first");
        ASSERT_TRUE(saver->updateFileVars(args));
        const std::string file = readBytes("s.script");
        EXPECT_TRUE(file.starts_with("// saved\n$kept = 1;\n$v1 = 3;\n$numbers = [0, 0.125, \"t2\", [3, true], 4,"));
        mvScript* loaded = runner.load(file, numbered("loaded", pass) + ".script");
        mvRef back(loaded->getGlobal("numbers"));
        ASSERT_TRUE(back);
        EXPECT_EQ(describe(array.get()), describe(back.get()));
        for (int32_t i = 0; i < VARIABLES; ++i) {
            mvRef value(loaded->getGlobal(numbered("v", i)));
            ASSERT_TRUE(value);
            EXPECT_EQ(value->toInt(), i * 3);
        }
        EXPECT_EQ(std::vector<std::string>{}, runner.messages());
    }
}

TEST_F(WriteFileVars, ScriptValueMethod) {
    const std::string original = "x = 1;\r\n$ab = 2;\n$a = 3; // old\n$a = 4;";
    struct Case {
        const char* text;
        std::string file;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"$a = 7; $ab = 8; $b = 'hello'; script().updateFileVars('a', 'b', 'missing');",
         "x = 1;\r\n$ab = 2;\n$a = 3; // old\n$a = 7;\r\n$b = \"hello\";\r\n", {}},
        {"$a = [1, 'say \"hi\"']; $n = 2.5; script().updateFileVars('n', 'a', 'n');",
         "x = 1;\r\n$ab = 2;\n$a = 3; // old\n$a = [1, 'say \"hi\"'];\r\n$n = 2.5;\r\n", {}},
        {"$q = 'it' + \"'s \" + '\"x\"'; $a = 1; script().updateFileVars('a', 'q');",
         "x = 1;\r\n$ab = 2;\n$a = 3; // old\n$a = 1;\r\n$q = \"it's \" + '\"x\"';\r\n", {}},
        {"$m = []; $m['key'] = 1; $a = 1; script().updateFileVars('a', 'm');", original,
         {"Updating script \"s.script\" failed"}},
        {"$o = script(); script().updateFileVars('o');", original,
         {"Updating script \"s.script\" failed"}},
        {"script().updateFileVars();", original, {"Updating script \"s.script\" failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeBytes("s.script", original);
        mvScriptRunner runner;
        runner.run(c.text, "s.script");
        EXPECT_EQ(c.messages, runner.messages());
        EXPECT_EQ(c.file, readBytes("s.script"));
    }
}

// A script read from a package is never hidden by a plain file of its name, even where its
// folder exists: the call fails with a message and writes nothing. A plain file of that name is
// rewritten as usual.
TEST_F(WriteFileVars, NeverHidesAPackagesScript) {
    mvPackageWriter package;
    package.addStored("main.script", "$level = 1;\nprint('game code');\n");
    package.writeTo("game.mv");
    fs::create_directory("game");
    resetFileIndex();
    buildFileIndex();
    {
        mvScriptRunner runner;
        runner.run("$level = 7; script().updateFileVars('level');", "game/main.script");
        EXPECT_EQ((std::vector<std::string>{
                      "Script \"game/main.script\" is read from \"game.mv\": a file of that name would hide it",
                      "Updating script \"game/main.script\" failed"}),
                  runner.messages());
        EXPECT_FALSE(fs::exists("game/main.script"));

        writeBytes("game/main.script", "$level = 1;\n");
        runner.clear();
        runner.run("$level = 7; script().updateFileVars('level');", "game/main.script");
        EXPECT_EQ(std::vector<std::string>{}, runner.messages());
        EXPECT_EQ("$level = 7;\n", readBytes("game/main.script"));
    }
    resetFileIndex();
}

// A save that the disk cannot hold says why, as the file builtins do, and keeps the file.
TEST_F(WriteFileVars, AFullDiskGivesTheSystemsReason) {
    const std::string original = "$a = 1;\n";
    writeBytes("save.script", original);
    mvScriptRunner runner;
    {
        const mvFileSizeLimit fullDisk(4);
        runner.run("$a = 'a text longer than the disk holds'; script().updateFileVars('a');", "save.script");
    }
    EXPECT_EQ(std::vector<std::string>{"Updating script \"save.script\" failed: File too large"}, runner.messages());
    EXPECT_EQ(original, readBytes("save.script"));
    EXPECT_EQ(Lines{"save.script"}, namesIn("."));
}

TEST_F(WriteFileVars, ScriptWithoutAFileReportsTheFailure) {
    mvScriptRunner runner;
    runner.run("$a = 1; script().updateFileVars('a');", "no/such/dir.script");
    EXPECT_EQ(std::vector<std::string>{"Updating script \"no/such/dir.script\" failed: No such file or directory"},
              runner.messages());
}

// Saving a variable never makes text run that did not run before: text after a zero byte (the
// engine reads a script up to it) and text swallowed by an unterminated string stay dead.
TEST_F(WriteFileVars, DeadTextStaysDead) {
    struct Case {
        std::string file;
        std::string saved;  // the file afterwards
    };
    const Case cases[] = {
        {"$a = 1;\n\0print('hidden code now runs');\n"s,
         "$a = 5;\n\0print('hidden code now runs');\n"s},
        {"$a = 1;\r\n\0\r\n$a = 2;\r\nprint('hidden code now runs');"s,
         "$a = 5;\r\n\0\r\n$a = 2;\r\nprint('hidden code now runs');"s},
        {"$b = 1;\0"s, "$b = 1;\n$a = 5;\n\0"s},
        {"$s = 'x\n$a = 1 ';\n$b = 'open\nprint('hidden code now runs');\n",
         "$s = 'x\n$a = 1 ';\n$a = 5;\n$b = 'open\nprint('hidden code now runs');\n"},
        {"$b = 1;\n$c = 'open\nprint('hidden code now runs');\n",
         "$b = 1;\n$a = 5;\n$c = 'open\nprint('hidden code now runs');\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        writeBytes("s.script", c.file);
        mvScriptRunner runner;
        runner.run("$a = 5; script().updateFileVars('a');", "s.script");
        EXPECT_EQ(std::vector<std::string>{}, runner.messages());
        const std::string saved = readBytes("s.script");
        EXPECT_EQ(testing::PrintToString(c.saved), testing::PrintToString(saved));
        runner.clear();
        mvRef loaded(runner.load(saved, "s.script")->getGlobal("a"));
        EXPECT_EQ("", runner.output());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(5, loaded->toInt());
    }
}
