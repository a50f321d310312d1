// Object and script values: identity through handles, member forwarding, script members.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakeLanguage.h"
#include "script/mvHandleRegistry.h"
#include "script/mvScriptObject.h"
#include "script/mvVObject.h"
#include "script/mvValueFactory.h"

namespace {

// Checks that object and script values name their target by handle, so that a target that has gone
// is found missing instead of being reached through an old pointer. An object value forwards
// member reads to callMethod and writes to setProperty, and takes its text from the name member
// that Named supplies. Script values do the same with functions and globals, and those tests look
// at what the fake script recorded. A value may outlive its target: it then reads as empty and its
// calls reach nothing.
class Named : public mvScriptObject {
public:
    std::string name = "crate";
    // Gives a write-through value bound to the field itself, with this object passed as the owner
    // of that field. Other members go on to the base class.
    mvVariant* callMethod(const std::string& member, mvBlock* caller,
                          const mvArgList& args) override {
        if (member == "name")
            return makeVStringPtr(&name, this);
        return mvScriptObject::callMethod(member, caller, args);
    }
    // Reads value without testing it, so callers must not pass null. Members other than name are
    // dropped and do not reach the base class.
    void setProperty(const std::string& member, mvVariant* value) override {
        if (member == "name")
            name = value->toText();
    }
};

} // namespace

TEST(Identity, HandlesStartAbove255AndAreNeverReused) {
    std::vector<int32_t> seen;
    for (int i = 0; i < 3; ++i) {
        mvScriptObject obj;
        EXPECT_GT(obj.handle(), 255);
        EXPECT_EQ(&obj, mvHandleRegistry::findObject(obj.handle()));
        seen.push_back(obj.handle());
    }
    // Objects built and destroyed in the same storage still get fresh handles.
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
    // The three objects are destroyed by now, so each old number must look up as null.
    for (int32_t handle : seen)
        EXPECT_EQ(nullptr, mvHandleRegistry::findObject(handle));
}

TEST(Identity, ObjectValueOfADeletedObjectNamesNone) {
    auto* obj = new Named;
    ValueRef value(makeVObject(obj));
    EXPECT_EQ(obj->handle(), value->toInt());
    EXPECT_TRUE(value->toBool());
    // The handle shows in the int conversion alone; as a float the object reads 0.
    EXPECT_EQ(0.0f, value->toFloat());
    EXPECT_EQ("crate", value->toText());
    EXPECT_EQ("\"crate\"", value->toSourceText());
    // The value holds no reference to the object, so this release ends it while the value lives
    // on.
    obj->release();

    EXPECT_FALSE(value->toBool());
    EXPECT_EQ(0, value->toInt());
    EXPECT_EQ("", value->toText());
    EXPECT_EQ("0", value->toSourceText());
    ValueRef name(makeVString("x"));
    EXPECT_EQ(nullptr, value->callMethod("name", nullptr, mvNoArgs));
    value->setProperty("name", name.get(), nullptr); // reaches nothing
}

TEST(Identity, ForgedOrForeignNumbersNameNone) {
    mvScriptObject obj;
    FakeScript script("a.script");
    // Numbers that must not name an object: a made-up one, two from the range up to 255 where no
    // handle lies, the negative of a live handle, one far past it, and the handle of a live
    // script.
    const int32_t forged[] = {12345, 1, 255, -obj.handle(), obj.handle() + 1000000,
                              mvHandleRegistry::handleOf(script.script())};
    for (int32_t number : forged) {
        ValueRef value(makeVObject(nullptr));
        ValueRef n(makeVInt(number));
        // Assigning an int makes the object value take the number as a handle, which is how a
        // script could pass in any number it likes.
        value->assignFrom(n.get());
        EXPECT_FALSE(value->toBool()) << number;
        EXPECT_EQ(0, value->toInt()) << number;
        EXPECT_EQ(nullptr, dynamic_cast<mvVObject*>(value.get())->object()) << number;
    }
    // A script handle is not an object and the other way round.
    ValueRef scriptValue(makeVScript(nullptr));
    // obj is alive and its handle is valid, so the script value has to turn it down for its kind
    // and not for being stale.
    ValueRef objectHandle(makeVInt(obj.handle()));
    scriptValue->assignFrom(objectHandle.get());
    EXPECT_FALSE(scriptValue->toBool());
}

TEST(ObjectValue, ForwardsMembersAndTakesIdentityFromNumbers) {
    Named obj;
    ValueRef value(makeVObject(nullptr));
    EXPECT_FALSE(value->toBool());
    EXPECT_EQ("", value->toText());
    EXPECT_EQ("0", value->toSourceText());
    EXPECT_FALSE(value->isConstant());

    ValueRef other(makeVObject(&obj));
    value->assignFrom(other.get());
    EXPECT_EQ(&obj, dynamic_cast<mvVObject*>(value.get())->object());

    ValueRef name(makeVString("box"));
    value->setProperty("name", name.get(), nullptr);
    // The object value must stop the null here, as Named::setProperty would dereference it. The
    // name stays "box" from the write before.
    value->setProperty("name", nullptr, nullptr);
    EXPECT_EQ("box", obj.name);
    ValueRef read(value->callMethod("name", nullptr, mvNoArgs));
    EXPECT_EQ("box", read->toText());

    // The copy carries the same handle but is a value of its own, so clearing the first one leaves
    // it naming obj.
    ValueRef copy(value->clone());
    EXPECT_EQ(obj.handle(), copy->toInt());
    value->clear();
    EXPECT_FALSE(value->toBool());
    EXPECT_TRUE(copy->toBool());
}

TEST(ObjectValue, EngineCodeTakesObjectsFromValuesOrNumbers) {
    auto* obj = new mvScriptObject;
    ValueRef value(makeVObject(obj));
    // A plain int with the handle is enough to find the object; the text below is not taken for
    // one.
    ValueRef number(makeVInt(obj->handle()));
    ValueRef text(makeVString("x"));
    EXPECT_EQ(obj, objectFromValue(value.get()));
    EXPECT_EQ(obj, objectFromValue(number.get()));
    EXPECT_EQ(nullptr, objectFromValue(text.get()));
    EXPECT_EQ(nullptr, objectFromValue(nullptr));
    // Both ways of naming the object fail from here on, the object value and the bare number.
    obj->release();
    EXPECT_EQ(nullptr, objectFromValue(value.get()));
    EXPECT_EQ(nullptr, objectFromValue(number.get()));
}

TEST(ObjectValue, WithoutANameMemberTheTextsAreEmpty) {
    // The base class has no name member to take a text from. The source text is then 0 although
    // the object is alive.
    mvScriptObject obj;
    ValueRef value(makeVObject(&obj));
    EXPECT_EQ("", value->toText());
    EXPECT_EQ("0", value->toSourceText());
}

// Members are built in the order written: the language, the script, then the value, which needs
// the script's pointer. They are destroyed in reverse, so the value goes before its script.
class ScriptValueTest : public testing::Test {
protected:
    FakeLanguage language;
    FakeScript script{"scripts/game.script"};
    ValueRef value{makeVScript(script.script())};
};

TEST_F(ScriptValueTest, ConversionsNameTheScriptByHandle) {
    EXPECT_EQ(VT_SCRIPT, value->typeId());
    EXPECT_TRUE(value->toBool());
    EXPECT_EQ(mvHandleRegistry::handleOf(script.script()), value->toInt());
    EXPECT_GT(value->toInt(), 255);
    EXPECT_EQ("scripts/game.script", value->toText());
    EXPECT_EQ("\"scripts/game.script\"", value->toSourceText());
    ValueRef copy(value->clone());
    EXPECT_EQ(value->toInt(), copy->toInt());

    ValueRef none(makeVScript(nullptr));
    EXPECT_FALSE(none->toBool());
    EXPECT_EQ("", none->toText());
    EXPECT_EQ("0", none->toSourceText());
    EXPECT_EQ(nullptr, none->callMethod("f", nullptr, mvNoArgs));
}

TEST_F(ScriptValueTest, CallsFunctionsOrReadsGlobals) {
    // One callMethod serves both uses: "twice" runs a function with its arguments, "speed" has no
    // function and gives the global's value, and a name found in neither gives null.
    script.functions["twice"] = [](const mvArgList& args) {
        return makeVInt(2 * args.at(0)->toInt());
    };
    script.globals["speed"] = makeVFloat(2.5f);
    ValueRef four(makeVInt(4));
    ValueRef twice(value->callMethod("twice", nullptr, {four.get()}));
    EXPECT_EQ(8, twice->toInt());
    ValueRef speed(value->callMethod("speed", nullptr, mvNoArgs));
    EXPECT_EQ(2.5f, speed->toFloat());
    EXPECT_EQ(nullptr, value->callMethod("missing", nullptr, mvNoArgs));

    // Property writes set the script's variable with the holder's copy.
    ValueRef lives(makeVInt(3));
    // lives has a single reference at this point and so counts as a temporary: the script comes to
    // hold this very object, which the pointer comparison below relies on.
    value->setProperty("lives", lives.get(), nullptr);
    // A null write is dropped and must not create the variable.
    value->setProperty("ignored", nullptr, nullptr);
    ASSERT_EQ(1u, script.globals.count("lives"));
    EXPECT_EQ(lives.get(), script.globals["lives"]); // a temporary is shared
    EXPECT_EQ(0u, script.globals.count("ignored"));
}

TEST_F(ScriptValueTest, UpdateFileVarsReportsFailure) {
    ValueRef name(makeVString("speed"));
    // Success is silent: null comes back, no error is logged, and the script gets the names as
    // they were given.
    EXPECT_EQ(nullptr, value->callMethod("updateFileVars", nullptr, {name.get()}));
    EXPECT_TRUE(language.errors.empty());
    EXPECT_EQ((std::vector<std::string>{"speed"}), script.updatedNames);
    script.updateSucceeds = false;
    // The failure shows in the language's error list. The unnamed ValueRef takes whatever the call
    // returns and releases it at once.
    ValueRef(value->callMethod("updateFileVars", nullptr, {name.get()}));
    EXPECT_EQ((std::vector<std::string>{"Updating script \"scripts/game.script\" failed"}),
              language.errors);
}

TEST_F(ScriptValueTest, ClearEventNeedsExactlyTwoArgumentsAndALiveObject) {
    auto* obj = new mvScriptObject;
    ValueRef target(makeVObject(obj));
    ValueRef event(makeVString("hit"));
    // With two arguments the script value handles the call itself: the first gives the object, the
    // second the event name, and the pair is passed to the script.
    ValueRef(value->callMethod("clearEvent", nullptr, {target.get(), event.get()}));
    using Cleared = std::vector<std::pair<mvScriptObject*, std::string>>;
    EXPECT_EQ((Cleared{{obj, "hit"}}), script.clearedEvents);

    // With one argument it is an ordinary member: the function, else the global.
    script.functions["clearEvent"] = [](const mvArgList&) { return makeVString("own"); };
    ValueRef own(value->callMethod("clearEvent", nullptr, {target.get()}));
    EXPECT_EQ("own", own->toText());

    obj->release();
    // Two arguments again, so the script's own function is not what runs. The object is dead, so
    // nothing is recorded and the list stays at the one entry from before.
    ValueRef(value->callMethod("clearEvent", nullptr, {target.get(), event.get()}));
    EXPECT_EQ(1u, script.clearedEvents.size());
}

TEST(ScriptValueIdentity, AGoneScriptNamesNone) {
    // Held by a unique_ptr so that the script can be destroyed while the value stays; the fixture
    // keeps its script for the whole test.
    auto script = std::make_unique<FakeScript>("gone.script");
    ValueRef value(makeVScript(script->script()));
    EXPECT_TRUE(value->toBool());
    script.reset();
    EXPECT_FALSE(value->toBool());
    EXPECT_EQ(0, value->toInt());
    EXPECT_EQ("0", value->toSourceText());
    ValueRef one(makeVInt(1));
    // Writing to the gone script must reach nothing, and reading the same member back gives null.
    value->setProperty("x", one.get(), nullptr);
    EXPECT_EQ(nullptr, value->callMethod("x", nullptr, mvNoArgs));
}
