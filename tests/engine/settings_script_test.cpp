// Settings scripts under the running engine: globals read with defaults, errors of the run
// reported, the script gone with its reader.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engineRunTesting.h"
#include "engine/mvMain.h"
#include "engine/mvProgram.h"
#include "engine/mvSettingsScript.h"

namespace {

using SettingsScript = EngineRunTest;

TEST_F(SettingsScript, ReadsGlobalsWithDefaultsForMissingOnes) {
    // The key 'b' is stored before 'a' on purpose: the list comes back as y, x, which shows key
    // order rather than the order of insertion.
    writeBytes("settings.script", "$number = 2.75; $zero = 0; $word = 'W';"
                                  "$list = ['lighting', 'normal_f'];"
                                  "$sparse = []; $sparse['b'] = 'x'; $sparse['a'] = 'y';");
    start();
    const mvSettingsScript settings("settings.script");
    EXPECT_TRUE(settings.ranWithoutErrors());
    struct Case {
        const char* name;
        std::string text;
        int32_t intValue;
        float floatValue;
        bool boolValue;
        std::vector<std::string> list;
    };
    // A default is used only when the global is missing. The word 'W' reads as 0, not -1, and
    // $zero reads as false although the default passed is true. An array's number is its element
    // count, here 2. Lists take no default, so a missing one is empty.
    const Case cases[] = {
        {"number", "2.75", 2, 2.75f, true, {"2.75"}},
        {"zero", "0", 0, 0.0f, false, {"0"}},
        {"word", "W", 0, 0.0f, true, {"W"}},
        // An array converts as the language converts it; its list is its elements in key order.
        {"list", "lightingnormal_f", 2, 2.0f, true, {"lighting", "normal_f"}},
        {"sparse", "yx", 2, 2.0f, true, {"y", "x"}},
        {"missing", "default", -1, -1.0f, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, settings.readText(c.name, "default"));
        EXPECT_EQ(c.intValue, settings.readInt(c.name, -1));
        EXPECT_FLOAT_EQ(c.floatValue, settings.readFloat(c.name, -1.0f));
        EXPECT_EQ(c.boolValue, settings.readBool(c.name, true));
        EXPECT_EQ(c.list, settings.readTextList(c.name));
    }
    // Asking for a missing global is not an error and must leave nothing in the log.
    EXPECT_EQ("", readBytes("errors.txt"));
}

TEST_F(SettingsScript, ReportsWhetherTheRunMetErrors) {
    struct Case {
        const char* name;
        const char* text; // null: no file
        bool ranWithoutErrors;
        const char* reported; // the start of errors.txt
        int32_t first;        // $first afterwards (-1: none)
    };
    // A missing file is reported but does not count as an error of the run. In the rows with
    // scripting errors $first still reads 1, so values set before the error remain available.
    const Case cases[] = {
        {"clean", "$first = 1;", true, "", 1},
        {"missing file", nullptr, true, "File \"settings.script\" not found!\n", -1},
        {"empty file", "", true, "", -1},
        {"runtime error", "$first = 1;\n$second = $undefined;\n", false, "Scripting error", 1},
        {"syntax error", "$first = 1; if (1) { ; }", false, "Scripting error", 1},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("errors.txt");
        std::filesystem::remove("settings.script");
        if (c.text) writeBytes("settings.script", c.text);
        // The files on disk have just changed, so the index is reset before the reader looks the
        // script up.
        resetFileIndex();
        const mvSettingsScript settings("settings.script");
        EXPECT_EQ(c.ranWithoutErrors, settings.ranWithoutErrors());
        // A result of 0 means the log begins with the expected text; whatever detail follows is
        // left open.
        EXPECT_EQ(0u, readBytes("errors.txt").find(c.reported)) << readBytes("errors.txt");
        EXPECT_EQ(c.first, settings.readInt("first", -1));
    }
}

TEST_F(SettingsScript, HandlersGoWithTheScript) {
    writeBytes("settings.script", "event MAIN : errorMsg ($m) { appendLine('heard.txt', $m); }");
    start();
    {
        // The inner block bounds the script's life: its handler hears the first message and is
        // gone before the second. The handler adds to the error log rather than replacing it, so
        // errors.txt holds both messages.
        const mvSettingsScript settings("settings.script");
        mvMain::errorMsg("while read");
    }
    mvMain::errorMsg("afterwards");
    EXPECT_EQ("while read\n", readBytes("heard.txt"));
    EXPECT_EQ("while read\nafterwards\n", readBytes("errors.txt"));
}

} // namespace
