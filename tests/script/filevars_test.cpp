// Rewriting the assignment lines of script variables in a script file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/mvFileVars.h"
#include "script/mvValueFactory.h"
#include "support/mvScriptRunner.h"
#include "support/mvTempDirectory.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

TEST(FileVars, SplitScriptLines) {
    struct Case {
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb", {"a\rb"}},
        {"a\n\nb\n\n", {"a", "", "b", ""}},
        {std::string("a\0b", 3), {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(c.lines, splitScriptLines(c.text));
    }
}

TEST(FileVars, ApplyReplacesTheFirstExactPrefixAndAppendsTheRest) {
    Lines lines = {"x = 1", "$a = 2;", "$ab = 3;", "$a= 4;", " $a = 5;", "$a = 6;", "$a"};
    applyFileVars(lines, {{"a", "7"}, {"b", "\"hello\""}, {"ab", "8"}});
    EXPECT_EQ((Lines{"x = 1", "$a = 7;", "$ab = 8;", "$a= 4;", " $a = 5;", "$a = 6;", "$a",
                     "$b = \"hello\";"}),
              lines);
}

TEST(FileVars, AppendedLinesAreNotSearched) {
    Lines lines = {"// settings"};
    applyFileVars(lines, {{"a", "1"}, {"a", "2"}});
    EXPECT_EQ((Lines{"// settings", "$a = 1;", "$a = 2;"}), lines);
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
        {"both ' and \"", std::nullopt},
        {"two\nlines", std::nullopt},
        {"cr\r", std::nullopt},
        {std::string("nul\0", 4), std::nullopt},
        {"\xc3\xa9\xff", "\"\xc3\xa9\xff\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(c.literal, quoteScriptText(c.text));
    }
}

class WriteFileVars : public ::testing::Test {
protected:
    mvTempDirectory dir;
};

TEST_F(WriteFileVars, RewritesNormalisingLineEnds) {
    writeBytes("s.script", "x = 1\r\n$a = 2;\r\n$speedMax = 1; // kept");
    ASSERT_TRUE(writeFileVars("s.script", {{"a", "7"}, {"b", "\"hello\""}}));
    EXPECT_EQ("x = 1\n$a = 7;\n$speedMax = 1; // kept\n$b = \"hello\";\n", readBytes("s.script"));
}

TEST_F(WriteFileVars, MissingFileIsCreated) {
    ASSERT_TRUE(writeFileVars("new.script", {{"a", "1"}}));
    EXPECT_EQ("$a = 1;\n", readBytes("new.script"));
    EXPECT_FALSE(writeFileVars("no/such/dir.script", {{"a", "1"}}));
    EXPECT_FALSE(writeFileVars("", {{"a", "1"}}));
}

TEST_F(WriteFileVars, LeavesNoTemporaryFileAndKeepsTheMode) {
    writeBytes("s.script", "$a = 1;\n");
    fs::permissions("s.script", fs::perms(0640));
    ASSERT_TRUE(writeFileVars("s.script", {{"a", "2"}}));
    EXPECT_EQ(fs::perms(0640), fs::status("s.script").permissions() & fs::perms::mask);
    Lines names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(Lines{"s.script"}, names);
}

TEST_F(WriteFileVars, FollowsASymbolicLink) {
    fs::create_directory("real");
    writeBytes("real/s.script", "$a = 1;\n");
    fs::create_symlink("real/s.script", "link.script");
    ASSERT_TRUE(writeFileVars("link.script", {{"a", "2"}}));
    EXPECT_TRUE(fs::is_symlink("link.script"));
    EXPECT_EQ("$a = 2;\n", readBytes("real/s.script"));
}

TEST_F(WriteFileVars, UnreadableFileIsLeftAlone) {
    fs::create_directory("dir.script");
    EXPECT_FALSE(writeFileVars("dir.script", {{"a", "1"}}));
    EXPECT_TRUE(fs::is_directory("dir.script"));

    fs::create_symlink("nowhere", "dangling.script");
    EXPECT_FALSE(writeFileVars("dangling.script", {{"a", "1"}}));
    EXPECT_TRUE(fs::is_symlink("dangling.script"));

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

TEST_F(WriteFileVars, ReadOnlyDirectoryKeepsTheScript) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only directories";
    }
    fs::create_directory("locked");
    writeBytes("locked/s.script", "$a = 1;\n");
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(writeFileVars("locked/s.script", {{"a", "2"}}));
    fs::permissions("locked", fs::perms::owner_all);
    EXPECT_EQ("$a = 1;\n", readBytes("locked/s.script"));
}

TEST(FileVars, FileSourceTextQuotesTextsAlsoInsideArrays) {
    auto array = [&](std::initializer_list<mvVariant*> elements) {
        mvVariant* result = makeVArray();
        int32_t key = 0;
        for (mvVariant* element : elements) {
            result->setItem(std::to_string(key++), element);
            element->release();
        }
        return result;
    };
    std::string field = "say \"hi\"";
    struct Case {
        mvVariant* value;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {makeVInt(7), "7"},
        {makeVBool(true), "true"},
        {makeVString("hello"), "\"hello\""},
        {makeVString("say \"hi\""), "'say \"hi\"'"},
        {makeVString("both ' \""), std::nullopt},
        {makeVStringPtr(&field), "'say \"hi\"'"},
        {array({}), "[]"},
        {array({makeVInt(1), makeVString("a\"b"), array({makeVString("c")})}), "[1, 'a\"b', [\"c\"]]"},
        {array({makeVInt(1), array({makeVString("x\ny")})}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value->toSourceText());
        EXPECT_EQ(c.text, fileSourceText(*c.value));
        c.value->release();
    }
}

TEST_F(WriteFileVars, ScriptValueMethod) {
    const std::string original = "x = 1\r\n$ab = 2;\n$a = 3; // old\n$a = 4;";
    struct Case {
        const char* text;
        std::string file;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"$a = 7; $ab = 8; $b = 'hello'; script().updateFileVars('a', 'b', 'missing');",
         "x = 1\n$ab = 2;\n$a = 7;\n$a = 4;\n$b = \"hello\";\n", {}},
        {"$a = [1, 'say \"hi\"']; $n = 2.5; script().updateFileVars('n', 'a', 'n');",
         "x = 1\n$ab = 2;\n$a = [1, 'say \"hi\"'];\n$a = 4;\n$n = 2.50;\n$n = 2.50;\n", {}},
        {"$q = 'it' + \"'s \" + '\"x\"'; $a = 1; script().updateFileVars('a', 'q');", original,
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

TEST_F(WriteFileVars, ScriptWithoutAFileReportsTheFailure) {
    mvScriptRunner runner;
    runner.run("$a = 1; script().updateFileVars('a');", "no/such/dir.script");
    EXPECT_EQ(std::vector<std::string>{"Updating script \"no/such/dir.script\" failed"},
              runner.messages());
}
