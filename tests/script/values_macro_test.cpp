// Macro values: evaluated anew at each read, sharing their $0..$9 arguments.
#include <string>

#include <gtest/gtest.h>

#include "fakeLanguage.h"
#include "script/mvVMacro.h"
#include "script/mvValueFactory.h"

namespace {

// Runs macro values against a fake language whose expressions are lambdas registered by their
// text. A test builds a macro from a text and its arguments, reads it through the conversions,
// then looks at reference counts and liveBlocks to see who still holds what. The three texts
// registered here give a number computed from $0, a string, and no value at all; tests add their
// own where the expression has to reach the macro or an array.
class MacroTest : public testing::Test {
protected:
    MacroTest() {
        language.macroTexts["$0 + 1"] = [](const mvArgList& args) {
            return makeVInt(args.at(0)->toInt() + 1);
        };
        language.macroTexts["'text'"] = [](const mvArgList&) { return makeVString("text"); };
        language.macroTexts["nothing"] = [](const mvArgList&) { return nullptr; };
    }
    // Runs after the test body's references are gone and before the language member is destroyed,
    // so a block still counted here was never given back.
    ~MacroTest() override { EXPECT_EQ(0, language.liveBlocks); }

    FakeLanguage language;
};

} // namespace

TEST_F(MacroTest, ReadsEvaluateTheExpressionNow) {
    ValueRef two(makeVInt(2));
    ValueRef macro(new mvVMacro(nullptr, "$0 + 1", {two.get()}));
    EXPECT_EQ(VT_MACRO, macro->typeId());
    EXPECT_FALSE(macro->isConstant());
    EXPECT_EQ(2, two->refCount()); // shared with the expression, not copied
    EXPECT_EQ(3, macro->toInt());
    EXPECT_EQ(3.0f, macro->toFloat());
    EXPECT_TRUE(macro->toBool());
    EXPECT_EQ("3", macro->toText());
    EXPECT_EQ("3", macro->toSourceText());
    // The expression holds this same value object, so the change shows at the next read: 10 + 1.
    two->setInt(10);
    EXPECT_EQ(11, macro->toInt());

    int32_t field = 41;
    ValueRef pointer(makeVIntPtr(&field));
    // The argument is itself a write-through value, so a plain write to the C++ field is enough to
    // change the result: 41 + 1, then 1 + 1.
    ValueRef follows(new mvVMacro(nullptr, "$0 + 1", {pointer.get()}));
    EXPECT_EQ(42, follows->toInt());
    field = 1;
    EXPECT_EQ(2, follows->toInt());

    ValueRef text(new mvVMacro(nullptr, "'text'", mvNoArgs));
    // The quotes come from the kind of the result; the number above gave a bare 3.
    EXPECT_EQ("\"text\"", text->toSourceText());
}

TEST_F(MacroTest, NoExpressionOrNoValueReadsAsNothing) {
    // This text is not registered with the language, so the macro has no expression to run.
    ValueRef unparsable(new mvVMacro(nullptr, "unknown", mvNoArgs));
    ValueRef noValue(new mvVMacro(nullptr, "nothing", mvNoArgs));
    ValueRef two(makeVInt(2));
    ValueRef cleared(new mvVMacro(nullptr, "$0 + 1", {two.get()}));
    // Clearing deletes the expression and with it the hold on the argument, so the count of two
    // falls back to 1.
    cleared->clear();
    EXPECT_EQ(1, language.liveBlocks); // only "nothing" is left
    EXPECT_EQ(1, two->refCount());
    for (mvVariant* macro : {unparsable.get(), noValue.get(), cleared.get()}) {
        EXPECT_FALSE(macro->toBool());
        EXPECT_EQ(0, macro->toInt());
        EXPECT_EQ(0.0f, macro->toFloat());
        EXPECT_EQ("", macro->toText());
        EXPECT_EQ("0", macro->toSourceText());
    }
}

// A plain TEST without the fixture, so no FakeLanguage is set up for it.
TEST(MacroWithoutLanguage, IsNotAvailable) {
    ValueRef macro(new mvVMacro(nullptr, "1 + 1", mvNoArgs));
    EXPECT_EQ(0, macro->toInt());
    EXPECT_EQ("0", macro->toSourceText());
}

// A variable holding a macro that is assigned another macro takes the new one.
TEST_F(MacroTest, AssigningAMacroTakesItsExpression) {
    ValueRef one(makeVInt(1)), five(makeVInt(5));
    ValueRef held(new mvVMacro(nullptr, "$0 + 1", {one.get()}));
    {
        // The inner scope releases this macro before the checks, so its expression has to live on
        // through held alone.
        ValueRef assigned(new mvVMacro(nullptr, "$0 + 1", {five.get()}));
        held->assignFrom(assigned.get());
    }
    EXPECT_EQ(6, held->toInt());
    // One block means that the old expression was deleted and the new one is there once. The count
    // of one shows that the old argument was let go too.
    EXPECT_EQ(1, language.liveBlocks);
    EXPECT_EQ(1, one->refCount());

    ValueRef number(makeVInt(9));
    held->assignFrom(number.get()); // not a macro: nothing
    EXPECT_EQ(6, held->toInt());
}

TEST_F(MacroTest, AMacroThatReadsItselfStops) {
    mvVariant* self = nullptr;
    // self is captured by reference because the macro does not exist yet; it must be set before
    // the first read.
    language.macroTexts["$m + 1"] = [&self](const mvArgList&) {
        return makeVInt(self->toInt() + 1);
    };
    ValueRef macro(new mvVMacro(nullptr, "$m + 1", mvNoArgs));
    self = macro.get();
    EXPECT_EQ(1, macro->toInt()); // the inner read gives nothing: 0 + 1
    // Reading again gives the same result, so whatever stops the inner read has to be lifted when
    // the outer read ends.
    EXPECT_EQ(1, macro->toInt());
}

TEST_F(MacroTest, DestroyingTheMacroDeletesItsExpression) {
    ValueRef two(makeVInt(2));
    // Taken after two is built, so the counter must return to exactly this number once the macro
    // and what its expression made are gone.
    const int32_t live = liveVariantCount;
    mvVariant* macro = new mvVMacro(nullptr, "$0 + 1", {two.get()});
    EXPECT_EQ(1, language.liveBlocks);
    macro->release();
    EXPECT_EQ(0, language.liveBlocks);
    EXPECT_EQ(live, liveVariantCount);
    EXPECT_EQ(1, two->refCount());
}

// Reading elements can run script code; a macro element that empties its own array while the
// array converts, searches or removes must not pull elements from under the walk.
TEST_F(MacroTest, AnElementThatEmptiesItsArrayDuringAWalk) {
    mvVariant* array = makeVArray();
    language.macroTexts["clear"] = [&array](const mvArgList&) {
        array->clear();
        return makeVInt(4);
    };
    // The local references end with each call, which leaves the elements to the array alone, so
    // its clear() could destroy them in the middle of a walk. Each step below empties the array
    // and needs a new fill.
    auto fill = [&] {
        ValueRef macro(new mvVMacro(nullptr, "clear", mvNoArgs));
        ValueRef text(makeVString("x"));
        array->setItem("0", macro.get());
        array->setItem("1", text.get());
    };
    fill();
    // The first element clears the array and gives 4, yet the x behind it must still come out: the
    // walk goes on over what the array held when it began.
    EXPECT_EQ("4x", array->toText());
    fill();
    ValueRef four(makeVInt(4));
    ValueRef found(array->callMethod("contains", nullptr, {four.get()}));
    EXPECT_TRUE(found->toBool());
    fill();
    // The element equals 4, but reading it has already emptied the array, so the removal has to
    // cope with an entry that is no longer there.
    ValueRef(array->callMethod("remove", nullptr, {four.get()}));
    EXPECT_EQ(0, array->count());
    array->release();
}
