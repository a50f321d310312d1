// Keyset scripts read through typed getters with defaults, under the running engine.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/mvInput.h"
#include "engine/engineRunTesting.h"
#include "engine/mvKeysetObject.h"
#include "engine/mvMain.h"
#include "engine/mvProgram.h"
#include "engine/mvScripting.h"

namespace {

class RecordingKeyset : public mvKeysetObject {
public:
    void readKeyset() override {
        forward = getKey("forward", KEY_UP);
        sensitivity = getFloat("sensitivity", 0.25f);
        invert = getBool("invert", false);
        owned = getBool("owned", false);
    }
    int32_t forward = 0;
    float sensitivity = 0;
    bool invert = false;
    bool owned = false;
};

using Keyset = EngineRunTest;

TEST_F(Keyset, ReadsSettingsAndKeepsDefaults) {
    writeBytes("keys.script", "$forward = 'W'; $sensitivity = 1.5; $invert = 1.5;"
                              "$owned = script('capture.script');");
    writeBytes("lower.script", "$forward = 'w';");
    start();
    RecordingKeyset keyset;
    keyset.loadKeyset("keys.script");
    EXPECT_EQ(42, keyset.forward);
    EXPECT_FLOAT_EQ(1.5f, keyset.sensitivity);
    EXPECT_TRUE(keyset.invert);
    EXPECT_TRUE(keyset.owned);
    EXPECT_EQ("", readBytes("errors.txt"));
    // Nothing of the first keyset survives into the second (key names are case-sensitive).
    keyset.loadKeyset("lower.script");
    EXPECT_EQ(KEY_UP, keyset.forward);
    EXPECT_FLOAT_EQ(0.25f, keyset.sensitivity);
    EXPECT_FALSE(keyset.invert);
    // Outside readKeyset the getters give the defaults.
    EXPECT_EQ(7, keyset.getKey("forward", 7));
}

// A key name that names no key, a number for a key and text for a number are each reported
// like a script error of the keyset, naming the file and the setting; the default stays. Key 0's
// own name is no mistake.
TEST_F(Keyset, UnusableSettingsAreReportedAndKeepDefaults) {
    const struct {
        const char* file;
        const char* script;
        const char* report;
        float sensitivity;
    } cases[] = {
        {"name.script", "$forward = 'NoSuchKey';", "Scripting error in \"name.script\"\n$forward names no key: 'NoSuchKey'\n", 0.25f},
        {"number.script", "$forward = 42;", "Scripting error in \"number.script\"\n$forward names no key: '42'\n", 0.25f},
        {"text.script", "$sensitivity = 'fast';", "Scripting error in \"text.script\"\n$sensitivity is not a number: 'fast'\n", 0.25f},
        {"none.script", "$forward = 'Undefined'; $sensitivity = 2;", "", 2.0f},
    };
    for (const auto& c : cases) writeBytes(c.file, c.script);
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        writeBytes("errors.txt", "");
        RecordingKeyset keyset;
        keyset.loadKeyset(c.file);
        EXPECT_EQ(KEY_UP, keyset.forward);
        EXPECT_FLOAT_EQ(c.sensitivity, keyset.sensitivity);
        EXPECT_EQ(c.report, readBytes("errors.txt"));
    }
}

TEST_F(Keyset, MissingFileIsReportedAndKeepsDefaults) {
    start();
    RecordingKeyset keyset;
    keyset.loadKeyset("none.script");
    EXPECT_EQ(KEY_UP, keyset.forward);
    EXPECT_FLOAT_EQ(0.25f, keyset.sensitivity);
    EXPECT_EQ("File \"none.script\" not found!\n", readBytes("errors.txt"));
}

TEST_F(Keyset, ErrorInOneLineLeavesTheOthers) {
    writeBytes("keys.script", "$forward = 'W';\n$sensitivity = $undefined;\n$invert = true;\n");
    start();
    RecordingKeyset keyset;
    keyset.loadKeyset("keys.script");
    EXPECT_EQ(42, keyset.forward);
    EXPECT_TRUE(keyset.invert);
    EXPECT_NE(std::string::npos, readBytes("errors.txt").find("keys.script"));
}

TEST_F(Keyset, FindsTheScriptingModuleAfterTheRootWasReordered) {
    writeBytes("keys.script", "$owned = script('capture.script');");
    start();
    auto* other = new mvModule(program->getRoot());
    other->attachToOwner();
    other->moveToFirst();
    ASSERT_NE(program->getRoot()->children()[0], program->getScripting());
    RecordingKeyset keyset;
    keyset.loadKeyset("keys.script");
    EXPECT_TRUE(keyset.owned);
}

}  // namespace
