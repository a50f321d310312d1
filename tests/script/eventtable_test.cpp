// Event declarations: plain names and patterns, inherited through the base tables, and the check
// of fireEvent that stops an engine class firing an event it does not declare.
#include <gtest/gtest.h>

#include "script/mvEventTable.h"
#include "script/mvScriptObject.h"
#include "support/mvScriptRunner.h"

namespace {

const mvEventTable baseEvents(nullptr, {{"delete", "", "when destroyed."}});
const mvEventTable ownEvents(&baseEvents, {
    {"timeout", "", "when the period has passed."},
    {"keyDown_<key>", "", "a key pressed."},
});

TEST(EventTable, DeclaresItsNamesItsPatternsAndThoseOfItsBases) {
    struct Case {
        const char* name;
        bool declared;
    };
    const Case cases[] = {
        {"timeout", true},        {"delete", true},     {"keyDown_Esc", true}, {"keyDown_", true},
        {"timeout2", false},      {"time", false},      {"keyDown", false},    {"keyUp_Esc", false},
        {"keyDown_<key>x", true}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(mvEventTable::declares(&ownEvents, c.name), c.declared) << c.name;
    EXPECT_FALSE(mvEventTable::declares(&baseEvents, "timeout"));
    EXPECT_FALSE(mvEventTable::declares(nullptr, "delete"));
}

TEST(EventTable, PatternPrefixIsThePartBeforeTheAngleBrackets) {
    EXPECT_EQ(mvEventTable::patternPrefix("keyDown_<key>"), "keyDown_");
    EXPECT_EQ(mvEventTable::patternPrefix("material_<name>"), "material_");
    EXPECT_EQ(mvEventTable::patternPrefix("timeout"), "");
}

class DeclaringObject : public mvScriptObject {
public:
    const char* className() const override { return "mvDeclaringObject"; }
    const mvEventTable* eventTable() const override { return &ownEvents; }
};

TEST(EventTable, ScriptsStillCallAndRaiseUndeclaredNames) {
    mvScriptRunner runner;
    DeclaringObject object;
    // A script's call of a name no member claims raises that event, declared or not.
    EXPECT_EQ(object.callMethod("greet", nullptr, mvNoArgs), nullptr);
    EXPECT_EQ(object.fireEvent("keyDown_A", nullptr), nullptr);
}

#ifndef NDEBUG
TEST(EventTableDeathTest, FiringAnUndeclaredEventStopsNamingTheClassAndTheEvent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DeclaringObject object;
    EXPECT_DEATH(object.fireEvent("keyUp_Esc", nullptr),
                 "mvDeclaringObject fires the undeclared event \"keyUp_Esc\"");
}
#endif

} // namespace
