// Arrays: byte-ordered keys, element holding, "count"/"remove"/"contains", iteration, copies.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakeLanguage.h"
#include "script/mvScriptObject.h"
#include "script/mvVArray.h"
#include "script/mvValueFactory.h"

namespace {

// An array of the given values under the keys "0", "1", ...
ValueRef makeList(const std::vector<mvVariant*>& values) {
    ValueRef array(makeVArray());
    for (size_t i = 0; i < values.size(); ++i) {
        // An element with a single reference is shared by the array, not copied. The release on
        // the next line then leaves the array as the only holder, so the caller's pointers are
        // used up by this call.
        array->setItem(std::to_string(i), values[i]);
        values[i]->release();
    }
    return array;
}

// Walks the array to its end. iterNext returns each element with a reference that the caller must
// release.
std::vector<std::string> iterate(mvVariant& array) {
    std::vector<std::string> texts;
    iterCursor* cursor = array.iterBegin();
    while (mvVariant* element = array.iterNext(cursor)) {
        texts.push_back(element->toText());
        element->release();
    }
    // iterNext takes the cursor by reference and sets it to null at the end, so a finished walk
    // leaves nothing to free.
    EXPECT_EQ(nullptr, cursor);
    return texts;
}

std::vector<std::string> keys(const mvVariant& array) {
    // The cast to a reference throws if the value is not an array, so a wrong type fails the test
    // right here.
    return dynamic_cast<const mvVArray&>(array).keys();
}

} // namespace

TEST(Array, KeysAreOrderedByteWise) {
    ValueRef array(makeVArray());
    for (int i = 0; i <= 10; ++i) {
        ValueRef element(makeVInt(i));
        array->setItem(std::to_string(i), element.get());
    }
    // Keys compare as text: "10" starts with "1" and so comes before "2". The joined text below
    // follows the same order, 0, 1, 10, 2.
    const std::vector<std::string> order = {"0", "1", "10", "2", "3", "4", "5", "6", "7", "8", "9"};
    EXPECT_EQ(order, keys(*array));
    EXPECT_EQ(order, iterate(*array));
    EXPECT_EQ("011023456789", array->toText());
    EXPECT_EQ("[0, 1, 10, 2, 3, 4, 5, 6, 7, 8, 9]", array->toSourceText());

    ValueRef mixed(makeVArray());
    // The byte 0xe9 must compare as unsigned and come last. As a signed char it would be negative
    // and sort before "A".
    for (const char* key : {"a", "A", "", "ab", "\xe9", "B"}) {
        ValueRef element(makeVString(key));
        mixed->setItem(key, element.get());
    }
    EXPECT_EQ((std::vector<std::string>{"", "A", "B", "a", "ab", "\xe9"}), keys(*mixed));
}

TEST(Array, ConversionsCountElements) {
    ValueRef empty(makeVArray());
    EXPECT_EQ(VT_ARRAY, empty->typeId());
    EXPECT_FALSE(empty->toBool());
    EXPECT_EQ(0, empty->toInt());
    EXPECT_EQ("", empty->toText());
    EXPECT_EQ("[]", empty->toSourceText());
    EXPECT_TRUE(empty->isConstant());

    ValueRef list = makeList({makeVString("a\"b"), makeVFloat(0.5f), makeVBool(true)});
    EXPECT_TRUE(list->toBool());
    // As a number an array is its element count, whatever the elements are.
    EXPECT_EQ(3, list->toInt());
    EXPECT_EQ(3.0f, list->toFloat());
    EXPECT_EQ(3, list->count());
    EXPECT_EQ("a\"b0.500true", list->toText());
    EXPECT_EQ("[\"a\"b\", 0.500, true]", list->toSourceText());
    ValueRef count(list->callMethod("count", nullptr, mvNoArgs));
    EXPECT_EQ(3, count->toInt());
    // An array has no events to fall back on here, so an unknown member simply gives null.
    EXPECT_EQ(nullptr, list->callMethod("size", nullptr, mvNoArgs));
}

TEST(Array, ElementsAreHeldAsHoldersHoldThem) {
    ValueRef array(makeVArray());
    mvVariant* temp = makeVInt(1);
    array->setItem("t", temp); // a temporary is shared
    // One reference belongs to the test and one to the array, so the value was shared.
    EXPECT_EQ(2, temp->refCount());
    temp->release();

    ValueRef shared(makeVInt(2));
    // The second reference marks the value as held elsewhere. The array then stores a copy, and
    // the count stays at 2 instead of rising to 3.
    mvVariant* extra = shared->addRef();
    array->setItem("s", shared.get()); // held elsewhere: copied
    EXPECT_EQ(2, shared->refCount());
    extra->release();

    // Storing under an existing key releases the old element.
    ValueRef replacement(makeVInt(3));
    const int32_t live = liveVariantCount;
    array->setItem("t", replacement.get());
    // The old element is freed and the replacement is shared, not copied, so there is one live
    // value fewer.
    EXPECT_EQ(live - 1, liveVariantCount);
    // Storing an element under its own key keeps it.
    ValueRef same(array->getItem("t"));
    // This value has two holders, the array and the test, and would normally be copied. Stored
    // under the key it already has, it must stay the same object.
    array->setItem("t", same.get());
    ValueRef again(array->getItem("t"));
    EXPECT_EQ(same.get(), again.get());

    EXPECT_EQ(nullptr, array->getItem("missing"));
    array->setItem("null", nullptr);
    // Storing null adds no element, so only "t" and "s" are counted.
    EXPECT_EQ(2, array->count());
}

TEST(Array, AnArrayStoredInItselfIsCopied) {
    ValueRef array = makeList({makeVInt(1)});
    // Only one reference exists, so by the usual rule the array would be shared with itself and
    // form a cycle. It stores a copy of its state before the call instead, which gives [1, [1]].
    array->setItem("self", array.get());
    EXPECT_EQ("[1, [1]]", array->toSourceText());
}

TEST(Array, RemoveTakesTheFirstMatchPerArgument) {
    auto ints = [](std::vector<int> values) {
        std::vector<mvVariant*> made;
        for (int v : values)
            made.push_back(makeVInt(v));
        return makeList(made);
    };
    // One argument removes at most one element: removing 2 from [2, 2] leaves [2], and it takes
    // two arguments to empty it. An argument without a match changes nothing.
    const struct {
        std::vector<int> elements;
        std::vector<int> removed;
        const char* left;
    } cases[] = {
        {{1, 2, 3}, {2}, "[1, 3]"},
        {{2, 2}, {2}, "[2]"},
        {{2, 2}, {2, 2}, "[]"},
        {{1, 2}, {5}, "[1, 2]"},
        {{}, {1}, "[]"},
    };
    for (const auto& c : cases) {
        ValueRef array = ints(c.elements);
        ValueRef args = ints(c.removed);
        mvArgList list;
        for (const std::string& key : keys(*args)) {
            // getItem adds a reference, but the list holds plain pointers and would never give it
            // back.
            list.push_back(args->getItem(key));
            list.back()->release(); // the array still holds it
        }
        EXPECT_EQ(nullptr, array->callMethod("remove", nullptr, list));
        EXPECT_EQ(c.left, array->toSourceText());
    }
    // [1, 2, 3].remove(2) removes the element under "1".
    ValueRef list = ints({1, 2, 3});
    ValueRef two(makeVInt(2));
    ValueRef(list->callMethod("remove", nullptr, {two.get()}));
    // The remaining elements keep their keys. Nothing moves up to fill the gap at "1".
    EXPECT_EQ((std::vector<std::string>{"0", "2"}), keys(*list));
}

TEST(Array, OnlyIntObjectAndScriptArgumentsCompare) {
    mvScriptObject obj;
    ValueRef elements = makeList({makeVString("5"), makeVFloat(7.5f), makeVObject(&obj)});
    ValueRef five(makeVInt(5)), seven(makeVInt(7)), fiveText(makeVString("5")),
        fiveFloat(makeVFloat(5.0f)), objectValue(makeVObject(&obj)), nine(makeVInt(9));
    // The type of the argument decides whether a comparison takes place, and the element is then
    // read as an int. So 5 matches the text "5" and 7 matches 7.5, but the text "5" does not even
    // match an equal text. One matching argument is enough.
    const struct {
        const char* name;
        mvArgList args;
        bool contained;
    } cases[] = {
        {"int vs text element", {five.get()}, true},
        {"int vs float element", {seven.get()}, true},
        {"object", {objectValue.get()}, true},
        {"text argument never compares", {fiveText.get()}, false},
        {"float argument never compares", {fiveFloat.get()}, false},
        {"no arguments", {}, false},
        {"any argument", {nine.get(), fiveText.get(), seven.get()}, true},
    };
    for (const auto& c : cases) {
        ValueRef result(elements->callMethod("contains", nullptr, c.args));
        EXPECT_EQ(VT_BOOL, result->typeId()) << c.name;
        EXPECT_EQ(c.contained, result->toBool()) << c.name;
    }
    ValueRef(elements->callMethod("remove", nullptr, {fiveText.get(), objectValue.get()}));
    // The text argument is passed over and only the object is removed, which leaves two of the
    // three elements.
    EXPECT_EQ(2, elements->count());
    ValueRef(elements->callMethod("remove", nullptr, {five.get()}));
    EXPECT_EQ("7.50", elements->toText());
}

TEST(Array, CloneIsDeepAndPlain) {
    mvScriptObject obj;
    ValueRef nested = makeList({makeVInt(1)});
    // This type is not constant even while it is empty. The clone below must be a plain array and
    // not keep the type.
    ValueRef outer(new mvVMutableArray());
    EXPECT_FALSE(outer->isConstant());
    outer->setItem("n", nested.get());
    ValueRef objectValue(makeVObject(&obj));
    outer->setItem("o", objectValue.get());

    ValueRef copy(outer->clone());
    EXPECT_NE(nullptr, dynamic_cast<mvVArray*>(copy.get()));
    EXPECT_EQ(nullptr, dynamic_cast<mvVMutableArray*>(copy.get()));
    ValueRef copiedNested(copy->getItem("n"));
    ValueRef originalNested(outer->getItem("n"));
    EXPECT_NE(originalNested.get(), copiedNested.get());
    ValueRef two(makeVInt(2));
    // Writes into the copy's nested array. If the clone shared it, the original would then count 2
    // elements.
    copiedNested->setItem("1", two.get());
    EXPECT_EQ(1, originalNested->count());
    ValueRef copiedObject(copy->getItem("o"));
    // The copied object value still names the same object; the object itself is not cloned.
    EXPECT_EQ(obj.handle(), copiedObject->toInt());
    EXPECT_FALSE(copy->isConstant()); // holds an object value
}

TEST(Array, AssignFromAndClear) {
    ValueRef array = makeList({makeVInt(1), makeVInt(2)});
    ValueRef source = makeList({makeVString("x")});
    array->assignFrom(source.get());
    EXPECT_EQ("[\"x\"]", array->toSourceText());
    ValueRef element(source->getItem("0"));
    ValueRef copied(array->getItem("0"));
    // assignFrom copies the elements, so the two arrays share none of them.
    EXPECT_NE(element.get(), copied.get());

    ValueRef notAnArray(makeVInt(3));
    array->assignFrom(notAnArray.get());
    // A source that is not an array leaves the target empty rather than unchanged.
    EXPECT_EQ(0, array->count());

    ValueRef filled = makeList({makeVInt(1)});
    const int32_t live = liveVariantCount;
    filled->clear();
    EXPECT_EQ(live - 1, liveVariantCount);
    EXPECT_EQ("[]", filled->toSourceText());
}

// Elements may be removed and added between two steps. After 0 has been returned, 0 and 1 are
// removed and 9 is added, and the walk goes on with 2, 3 and 9.
TEST(Array, CursorOutlivesChangesOfTheArray) {
    ValueRef array = makeList({makeVInt(0), makeVInt(1), makeVInt(2), makeVInt(3)});
    iterCursor* cursor = array->iterBegin();
    ValueRef first(array->iterNext(cursor));
    EXPECT_EQ(0, first->toInt());
    // Remove the element under the cursor and the one just returned; add one behind.
    ValueRef zero(makeVInt(0)), one(makeVInt(1)), nine(makeVInt(9));
    ValueRef(array->callMethod("remove", nullptr, {zero.get(), one.get()}));
    array->setItem("9", nine.get());
    std::vector<int32_t> rest;
    while (mvVariant* element = array->iterNext(cursor)) {
        rest.push_back(element->toInt());
        element->release();
    }
    EXPECT_EQ((std::vector<int32_t>{2, 3, 9}), rest);
    EXPECT_EQ(nullptr, cursor);
    // A null cursor is accepted and gives null again.
    EXPECT_EQ(nullptr, array->iterNext(cursor)); // stays at the end

    ValueRef empty(makeVArray());
    cursor = empty->iterBegin();
    // An empty array still gives a cursor, and it takes one iterNext to end the walk. A value that
    // is no array gives null straight from iterBegin.
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(nullptr, empty->iterNext(cursor));
    EXPECT_EQ(nullptr, cursor);

    // Cleared while walking: the walk ends.
    cursor = array->iterBegin();
    array->clear();
    EXPECT_EQ(nullptr, array->iterNext(cursor));
    EXPECT_EQ(nullptr, cursor);

    ValueRef scalar(makeVInt(1));
    EXPECT_EQ(nullptr, scalar->iterBegin());
    EXPECT_EQ(0, scalar->count());
}

TEST(Array, ConstantWhenEveryElementIs) {
    int32_t field = 0;
    // makeList takes over the references it is given, so release() hands the inner array out of
    // its ValueRef.
    ValueRef plain = makeList({makeVInt(1), makeList({makeVString("a")}).release()});
    EXPECT_TRUE(plain->isConstant());
    // This value reads a field that can change at any time, so an array holding it is not
    // constant.
    ValueRef withPointer = makeList({makeVInt(1), makeVIntPtr(&field)});
    EXPECT_FALSE(withPointer->isConstant());
}

TEST(ArrayNesting, DeeperThanTheLimitIsRefusedAndCopiesAndFreesStayFlat) {
    FakeLanguage language;
    // Built from the bottom up: each level adopts the one below (count 1), nothing is copied.
    mvVariant* deepest = makeVArray();
    // The innermost array is level 1 and each pass wraps it once more, so the loop ends with
    // exactly DEPTH_LIMIT levels, the deepest nesting allowed.
    for (int32_t level = 1; level < mvVArray::DEPTH_LIMIT; ++level) {
        mvVArray* outer = asArray(makeVArray());
        outer->append(deepest);
        // The outer array now holds the element. Dropping this reference keeps the count at one.
        deepest->release();
        deepest = outer;
    }
    ValueRef deep(deepest);
    EXPECT_TRUE(language.errors.empty());

    // One level more, through every way of storing an element.
    ValueRef holder(makeVArray());
    // The holder would be one level above the limit. Each refusal stores nothing and reports one
    // message, so three attempts leave the count at 0 with three errors.
    asArray(holder.get())->append(deep.get());
    asArray(holder.get())->setItemAt(0, deep.get());
    holder->setItem("key", deep.get());
    EXPECT_EQ(0, holder->count());
    EXPECT_EQ(std::vector<std::string>(3, mvVArray::MSG_TOO_DEEP), language.errors);

    // A copy is as deep as the original and is refused the same way.
    ValueRef copy(deep->clone());
    asArray(holder.get())->append(copy.get());
    EXPECT_EQ(4u, language.errors.size());
    // One level less is fine.
    ValueRef inner(asArray(copy.get())->getItemAt(0));
    // One level below the limit plus the holder gives exactly DEPTH_LIMIT, which is accepted.
    asArray(holder.get())->append(inner.get());
    EXPECT_EQ(1, holder->count());
}
