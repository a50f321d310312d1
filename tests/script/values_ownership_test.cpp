// Reference counting, holder rules, the live value counter and the read-only mark.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fakeLanguage.h"
#include "script/mvVArray.h"
#include "script/mvVMacro.h"
#include "script/mvValueFactory.h"

namespace {

// Checks who owns a value: a new one starts with one reference, the last release destroys it and
// lowers liveVariantCount, and a holder shares or copies it depending on its count and its
// read-only mark. The table of factories puts the listed classes through one and the same cycle of
// references. Tests compare the counter with a reading taken at their start, not with a fixed
// number. These fields are bound by the pointer values and so must outlive them.
int32_t intField = 0;
float floatField = 0.0f;
std::string textField;

// One factory per value class.
const struct {
    // Printed when a check fails, to tell which class it was.
    const char* name;
    // Gives a new value with one reference, which the caller must release.
    std::function<mvVariant*()> make;
} valueMakers[] = {
    {"bool", [] { return makeVBool(true); }},
    {"int", [] { return makeVInt(3); }},
    {"float", [] { return makeVFloat(1.5f); }},
    {"string", [] { return makeVString("abc"); }},
    {"object", [] { return makeVObject(nullptr); }},
    {"script", [] { return makeVScript(nullptr); }},
    {"array", [] { return makeVArray(); }},
    {"mutable array", [] { return new mvVMutableArray(); }},
    {"macro", [] { return new mvVMacro(nullptr, "x", mvNoArgs); }},
    {"int ptr", [] { return makeVIntPtr(&intField); }},
    {"short ptr", [] { return makeVShortPtr(nullptr); }},
    {"char ptr", [] { return makeVCharPtr(nullptr); }},
    {"float ptr", [] { return makeVFloatPtr(&floatField); }},
    {"string ptr", [] { return makeVStringPtr(&textField); }},
};

} // namespace

TEST(Ownership, EveryClassCountsItselfLive) {
    for (const auto& maker : valueMakers) {
        const int32_t before = liveVariantCount;
        mvVariant* value = maker.make();
        EXPECT_EQ(1, value->refCount()) << maker.name;
        EXPECT_EQ(before + 1, liveVariantCount) << maker.name;
        // A second reference taken and dropped must leave the value alive; the counter falls only
        // with the last release.
        value->addRef();
        value->release();
        EXPECT_EQ(before + 1, liveVariantCount) << maker.name;
        value->release();
        EXPECT_EQ(before, liveVariantCount) << maker.name;
    }
}

TEST(Ownership, AdoptOrCloneSharesOnlyATemporary) {
    mvVariant* temp = makeVInt(5);
    // A count of 1 marks a temporary, so the same object comes back with one more reference. temp
    // and held then need a release each.
    mvVariant* held = temp->adoptOrClone();
    EXPECT_EQ(temp, held);
    EXPECT_EQ(2, temp->refCount());

    // Held elsewhere already: the holder gets its own copy.
    mvVariant* copy = temp->adoptOrClone();
    EXPECT_NE(temp, copy);
    EXPECT_EQ(1, copy->refCount());
    EXPECT_EQ(2, temp->refCount());
    EXPECT_EQ(5, copy->toInt());
    copy->release();
    held->release();
    temp->release();
}

TEST(Ownership, MakeUniqueCopiesASharedValue) {
    mvVariant* value = makeVString("s");
    // With one reference the value is unique already: it comes back as it is and no reference is
    // added.
    EXPECT_EQ(value, value->makeUnique());
    value->addRef();
    value->addRef();
    // The count is 3 here. makeUnique gives up one of those references in exchange for a new
    // object, which leaves 2 on the old value for the two releases at the end.
    mvVariant* unique = value->makeUnique();
    EXPECT_NE(value, unique);
    EXPECT_EQ(2, value->refCount());
    EXPECT_EQ(1, unique->refCount());
    EXPECT_EQ("s", unique->toText());
    unique->release();
    value->release();
    value->release();
}

TEST(Ownership, ArrayCloneAddsOneValuePerElementAndOne) {
    ValueRef array(makeVArray());
    for (int i = 0; i < 4; ++i) {
        ValueRef element(makeVInt(i));
        array->setItem(std::to_string(i), element.get());
    }
    // The array and its 4 elements are already counted at this point; the copy adds 4 new elements
    // and 1 new array.
    const int32_t before = liveVariantCount;
    ValueRef copy(array->clone());
    EXPECT_EQ(before + 5, liveVariantCount);
    copy.reset();
    EXPECT_EQ(before, liveVariantCount);
}

TEST(Ownership, MacroCloneIsTheMacroItself) {
    ValueRef macro(new mvVMacro(nullptr, "x", mvNoArgs));
    // Cloning a macro just adds a reference, so the caller releases the result like that of any
    // other clone.
    mvVariant* clone = macro->clone();
    EXPECT_EQ(macro.get(), clone);
    EXPECT_EQ(2, macro->refCount());
    clone->release();
}

// Constants and literals: every mutator leaves a read-only value as it is.
TEST(ReadOnly, MutatorsDoNothing) {
    // Each setter is paired with the kind it acts on. A setter of another kind does nothing even
    // on a writable value, so it would prove nothing here.
    const struct {
        const char* name;
        std::function<mvVariant*()> make;
        std::function<void(mvVariant*)> mutate;
    } cases[] = {
        {"setInt", [] { return makeVInt(7); }, [](mvVariant* v) { v->setInt(1); }},
        {"setBool", [] { return makeVBool(true); }, [](mvVariant* v) { v->setBool(false); }},
        {"setFloat", [] { return makeVFloat(7); }, [](mvVariant* v) { v->setFloat(1); }},
        {"setText", [] { return makeVString("7"); }, [](mvVariant* v) { v->setText("1"); }},
        {"clear", [] { return makeVInt(7); }, [](mvVariant* v) { v->clear(); }},
        {"assignFrom",
         [] { return makeVInt(7); },
         [](mvVariant* v) {
             ValueRef one(makeVInt(1));
             v->assignFrom(one.get());
         }},
        {"string clear method",
         [] { return makeVString("7"); },
         [](mvVariant* v) { ValueRef(v->callMethod("clear", nullptr, mvNoArgs)); }},
        {"int pointer",
         [] {
             // Set in the factory so that the field starts at 7 whatever ran before. The check
             // after the loop shows that the mark also stops writes through the pointer.
             intField = 7;
             return makeVIntPtr(&intField);
         },
         [](mvVariant* v) { v->setInt(1); }},
    };
    for (const auto& c : cases) {
        ValueRef value(c.make());
        value->setReadOnly();
        const std::string before = value->toText();
        c.mutate(value.get());
        EXPECT_EQ(before, value->toText()) << c.name;
    }
    EXPECT_EQ(7, intField);
}

TEST(ReadOnly, ArrayAndItsElementsStayAsTheyAre) {
    ValueRef array(makeVArray());
    ValueRef one(makeVInt(1));
    array->setItem("0", one.get());
    array->setReadOnly();

    // A new key, an existing key, a removal by value and a clear are tried in turn; after all four
    // the array must still be [1].
    ValueRef two(makeVInt(2));
    array->setItem("1", two.get());
    array->setItem("0", two.get());
    ValueRef(array->callMethod("remove", nullptr, {one.get()}));
    array->clear();
    EXPECT_EQ("[1]", array->toSourceText());

    // An element reached through the array is read-only too (in-place operators on a[0]).
    ValueRef element(array->getItem("0"));
    element->setInt(9);
    EXPECT_EQ(1, element->toInt());
}

TEST(ReadOnly, HoldersGetAWritableCopy) {
    ValueRef constant(makeVInt(7));
    constant->setReadOnly();
    // With one reference a writable value would be shared. The read-only mark forces a copy
    // instead, and the copy does not take over the mark.
    ValueRef held(constant->adoptOrClone());
    EXPECT_NE(constant.get(), held.get());
    EXPECT_FALSE(held->isReadOnly());
    held->setInt(1);
    EXPECT_EQ(1, held->toInt());
    EXPECT_EQ(7, constant->toInt());

    // This extra reference is the one makeUnique gives up: the count goes from 1 to 2 and back to
    // 1, and unique holds the copy.
    constant->addRef();
    ValueRef unique(constant->makeUnique());
    EXPECT_NE(constant.get(), unique.get());
    EXPECT_EQ(1, constant->refCount());
}

TEST(Ownership, AssigningAValueToItselfKeepsIt) {
    ValueRef array(makeVArray());
    ValueRef element(makeVInt(1));
    array->setItem("a", element.get());
    // Source and target are the same array, so emptying the target before reading the source would
    // lose the element.
    array->assignFrom(array.get());
    EXPECT_EQ(1, array->count());
}

TEST(Ownership, ArrayTakesContentFromItsOwnElement) {
    ValueRef inner(makeVArray());
    ValueRef x(makeVString("x"));
    inner->setItem("k", x.get());
    ValueRef outer(makeVArray());
    outer->setItem("0", inner.get());
    ValueRef element(outer->getItem("0"));
    // The source sits inside the target. Its content has to be read intact while the elements of
    // outer are replaced, and the result is what inner held, not inner nested once more.
    outer->assignFrom(element.get());
    EXPECT_EQ("[\"x\"]", outer->toSourceText());
}
