// Scalar and write-through values: the conversion table, setters, clone, clear, string methods.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "fakeLanguage.h"
#include "script/mvScriptObject.h"
#include "script/mvVScalar.h"
#include "script/mvValueFactory.h"

namespace {

// Pins down what each kind of value gives in the five conversions, which setters act on it, and
// how write-through values follow a C++ field. One row of expected results is held here and
// checked by expectConversions, for plain values and for bound or unbound pointer values alike.
// Plain values keep their own content and report themselves constant. Pointer values read and
// write the field at the moment of the call, until clear() or the death of the field's owner
// unbinds them.
struct Conversions {
    bool b;
    int32_t i;
    // Compared exactly, so the expected number must be the very same float, as with -2.7f on both
    // sides.
    float f;
    const char* text;
    const char* source;
};

// Uses EXPECT and not ASSERT, so one wrong conversion does not hide the others; what tells which
// case failed.
void expectConversions(const mvVariant& v, const Conversions& c, const std::string& what) {
    EXPECT_EQ(c.b, v.toBool()) << what;
    EXPECT_EQ(c.i, v.toInt()) << what;
    EXPECT_EQ(c.f, v.toFloat()) << what;
    EXPECT_EQ(c.text, v.toText()) << what;
    EXPECT_EQ(c.source, v.toSourceText()) << what;
}

} // namespace

TEST(Scalar, ConversionsByKind) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The less obvious rows: -2.7 as an int is cut toward zero to -2, and 3e9 and -inf lie outside
    // the int range and stop at its ends. A string converts by the number it starts with, so
    // "12abc" is 12 and a text with no number is 0. A string is false when it is empty or reads
    // "false".
    const struct {
        const char* name;
        std::function<mvVariant*()> make;
        mvValueType type;
        Conversions expected;
    } cases[] = {
        {"true", [] { return makeVBool(true); }, VT_BOOL, {true, 1, 1.0f, "true", "true"}},
        {"false", [] { return makeVBool(false); }, VT_BOOL, {false, 0, 0.0f, "false", "false"}},
        {"int", [] { return makeVInt(-42); }, VT_INT, {true, -42, -42.0f, "-42", "-42"}},
        {"int 0", [] { return makeVInt(0); }, VT_INT, {false, 0, 0.0f, "0", "0"}},
        {"float", [] { return makeVFloat(-2.7f); }, VT_FLOAT, {true, -2, -2.7f, "-2.70", "-2.70"}},
        {"float 0", [] { return makeVFloat(0); }, VT_FLOAT, {false, 0, 0, "0.000000", "0.000000"}},
        {"float big", [] { return makeVFloat(3e9f); }, VT_FLOAT,
         {true, INT32_MAX, 3e9f, "3000000000", "3000000000"}},
        {"float -inf", [=] { return makeVFloat(-inf); }, VT_FLOAT,
         {true, INT32_MIN, -inf, "-inf", "-inf"}},
        {"string", [] { return makeVString("12abc"); }, VT_STRING,
         {true, 12, 12.0f, "12abc", "\"12abc\""}},
        {"string quote", [] { return makeVString("a\"b"); }, VT_STRING,
         {true, 0, 0.0f, "a\"b", "\"a\"b\""}},
        {"string empty", [] { return makeVString(""); }, VT_STRING, {false, 0, 0.0f, "", "\"\""}},
        {"string false", [] { return makeVString("false"); }, VT_STRING,
         {false, 0, 0.0f, "false", "\"false\""}},
    };
    for (const auto& c : cases) {
        ValueRef value(c.make());
        EXPECT_EQ(c.type, value->typeId()) << c.name;
        EXPECT_TRUE(value->isConstant()) << c.name;
        expectConversions(*value, c.expected, c.name);
    }
    // A NaN is not 0, so it is true; as an int it is 0.
    ValueRef notANumber(makeVFloat(nan));
    EXPECT_TRUE(notANumber->toBool());
    EXPECT_EQ(0, notANumber->toInt());
}

TEST(Scalar, OnlyTheOwnSetterActs) {
    ValueRef i(makeVInt(3));
    // Setters of other kinds are ignored and nothing is converted: i stays 3 although 9.0 and "9"
    // would both fit an int.
    i->setBool(true);
    i->setFloat(9.0f);
    i->setText("9");
    EXPECT_EQ(3, i->toInt());
    i->setInt(4);
    EXPECT_EQ(4, i->toInt());

    ValueRef b(makeVBool(false));
    b->setInt(1);
    EXPECT_FALSE(b->toBool());
    b->setBool(true);
    EXPECT_TRUE(b->toBool());

    ValueRef f(makeVFloat(1.0f));
    f->setInt(5);
    EXPECT_EQ(1.0f, f->toFloat());

    ValueRef s(makeVString("a"));
    s->setInt(5);
    EXPECT_EQ("a", s->toText());
}

TEST(Scalar, AssignFromConvertsToOwnKind) {
    ValueRef text(makeVString("2.9"));
    ValueRef i(makeVInt(0));
    // Unlike a setter, assignFrom converts: "2.9" is cut to 2, and i stays an int instead of
    // turning into a string.
    i->assignFrom(text.get());
    EXPECT_EQ(VT_INT, i->typeId());
    EXPECT_EQ(2, i->toInt());

    ValueRef f(makeVFloat(0));
    f->assignFrom(text.get());
    EXPECT_EQ(2.9f, f->toFloat());

    ValueRef s(makeVString(""));
    ValueRef half(makeVFloat(0.5f));
    // The string takes the float's text just as toText gives it, so it gets 0.500 and not 0.5.
    s->assignFrom(half.get());
    EXPECT_EQ("0.500", s->toText());

    ValueRef b(makeVBool(true));
    ValueRef zero(makeVInt(0));
    b->assignFrom(zero.get());
    EXPECT_FALSE(b->toBool());
}

TEST(Scalar, ClearGivesTheEmptyValueOfTheKind) {
    ValueRef b(makeVBool(true)), i(makeVInt(3)), f(makeVFloat(2)), s(makeVString("x"));
    for (mvVariant* v : {b.get(), i.get(), f.get(), s.get()})
        v->clear();
    EXPECT_FALSE(b->toBool());
    EXPECT_EQ(0, i->toInt());
    EXPECT_EQ(0.0f, f->toFloat());
    EXPECT_EQ("", s->toText());
}

TEST(Scalar, StringMethods) {
    ValueRef s(makeVString("abc"));
    ValueRef length(s->callMethod("length", nullptr, mvNoArgs));
    // Stops the test on null, because the next lines dereference the result.
    ASSERT_TRUE(length);
    EXPECT_EQ(VT_INT, length->typeId());
    EXPECT_EQ(3, length->toInt());
    ValueRef empty(s->callMethod("empty", nullptr, mvNoArgs));
    EXPECT_FALSE(empty->toBool());
    EXPECT_EQ(nullptr, s->callMethod("size", nullptr, mvNoArgs));
    // Member names are matched with their case, so this one is unknown and gives null.
    EXPECT_EQ(nullptr, s->callMethod("Length", nullptr, mvNoArgs));

    // "clear" works in place: every holder of the value object sees it.
    mvVariant* holder = s->addRef();
    EXPECT_EQ(nullptr, s->callMethod("clear", nullptr, mvNoArgs));
    EXPECT_EQ("", holder->toText());
    ValueRef nowEmpty(holder->callMethod("empty", nullptr, mvNoArgs));
    EXPECT_TRUE(nowEmpty->toBool());
    // holder came from addRef on a raw pointer, so its reference has to be given back by hand.
    holder->release();

    ValueRef i(makeVInt(3));
    EXPECT_EQ(nullptr, i->callMethod("length", nullptr, mvNoArgs));
}

TEST(WriteThrough, NarrowFieldsCutWritesAndSignExtendReads) {
    int16_t shortField = 0;
    int8_t charField = 0;
    ValueRef shortValue(makeVShortPtr(&shortField));
    ValueRef charValue(makeVCharPtr(&charField));
    // 70000 is 0x11170: the low 16 bits, 0x1170, are 4464 and the low 8, 0x70, are 112. 200 fits
    // the short, but as a signed 8-bit number it reads 200 - 256 = -56. 32768 has only bit 15 set,
    // so the short reads -32768 and the char 0.
    const struct {
        int32_t written;
        int32_t shortRead;
        int32_t charRead;
    } cases[] = {{70000, 4464, 112}, {200, 200, -56}, {-1, -1, -1}, {65535, -1, -1},
                 {32768, -32768, 0}, {127, 127, 127}, {128, 128, -128}};
    for (const auto& c : cases) {
        shortValue->setInt(c.written);
        charValue->setInt(c.written);
        EXPECT_EQ(c.shortRead, shortValue->toInt()) << c.written;
        // The field is checked beside the value, since a value that kept its own number could read
        // back right and still have written the wrong thing.
        EXPECT_EQ(c.shortRead, shortField) << c.written;
        EXPECT_EQ(c.charRead, charValue->toInt()) << c.written;
        EXPECT_EQ(c.charRead, charField) << c.written;
    }
    // assignFrom cuts the same way.
    ValueRef big(makeVInt(70000));
    shortValue->assignFrom(big.get());
    EXPECT_EQ(4464, shortField);
}

TEST(WriteThrough, ReadsAndWritesTheFieldNow) {
    int32_t intField = 1;
    float floatField = 1.0f;
    std::string textField = "a";
    ValueRef i(makeVIntPtr(&intField));
    ValueRef f(makeVFloatPtr(&floatField));
    ValueRef s(makeVStringPtr(&textField));
    // A pointer value has the typeId of the plain value of its kind; isConstant is what tells the
    // two apart.
    EXPECT_EQ(VT_INT, i->typeId());
    EXPECT_EQ(VT_FLOAT, f->typeId());
    EXPECT_EQ(VT_STRING, s->typeId());
    for (mvVariant* v : {i.get(), f.get(), s.get()})
        EXPECT_FALSE(v->isConstant());

    // The fields change with no call to the values, so a value that had kept 1, 1.0 or "a" from
    // its creation would fail the checks below.
    intField = 42;
    floatField = 0.5f;
    textField = "12abc";
    expectConversions(*i, {true, 42, 42.0f, "42", "42"}, "int");
    expectConversions(*f, {true, 0, 0.5f, "0.500", "0.500"}, "float");
    expectConversions(*s, {true, 12, 12.0f, "12abc", "\"12abc\""}, "string");

    ValueRef twoNine(makeVFloat(2.9f));
    // The source is converted to the field's kind before the write: 2.9 becomes 2, "12xyz" becomes
    // 12, and the int 3 becomes 3.0 in the float field and "3" in the string.
    i->assignFrom(twoNine.get());
    EXPECT_EQ(2, intField);
    ValueRef digits(makeVString("12xyz"));
    i->assignFrom(digits.get());
    EXPECT_EQ(12, intField);
    ValueRef three(makeVInt(3));
    f->assignFrom(three.get());
    EXPECT_EQ(3.0f, floatField);
    s->assignFrom(three.get());
    EXPECT_EQ("3", textField);

    i->setInt(-5);
    f->setFloat(1.25f);
    s->setText("t");
    EXPECT_EQ(-5, intField);
    EXPECT_EQ(1.25f, floatField);
    EXPECT_EQ("t", textField);
    // Setters of other kinds do nothing.
    i->setFloat(9.0f);
    f->setInt(9);
    s->setInt(9);
    EXPECT_EQ(-5, intField);
    EXPECT_EQ(1.25f, floatField);
    EXPECT_EQ("t", textField);

    // A string pointer has no script methods.
    EXPECT_EQ(nullptr, s->callMethod("length", nullptr, mvNoArgs));
}

TEST(WriteThrough, CloneIsAPlainValueOfTheFieldsKind) {
    float floatField = 1.5f;
    ValueRef f(makeVFloatPtr(&floatField));
    // The clone takes the field's content at this moment, 1.5, and has no tie to the field: the
    // later 7 does not reach the clone, nor does the clone's 3 reach the field.
    ValueRef copy(f->clone());
    floatField = 7.0f;
    EXPECT_EQ(1.5f, copy->toFloat());
    copy->setFloat(3.0f);
    EXPECT_EQ(3.0f, copy->toFloat());
    EXPECT_EQ(7.0f, floatField);
    EXPECT_TRUE(copy->isConstant());

    int16_t shortField = -3;
    ValueRef s(makeVShortPtr(&shortField));
    // The clone of a short pointer keeps the sign, giving -3 and not 65533.
    ValueRef intCopy(s->clone());
    EXPECT_EQ(-3, intCopy->toInt());
    EXPECT_TRUE(intCopy->isConstant());
}

TEST(WriteThrough, ClearUnbindsWithoutTouchingTheField) {
    int32_t intField = 5;
    float floatField = 5.0f;
    std::string textField = "five";
    ValueRef values[] = {ValueRef(makeVIntPtr(&intField)), ValueRef(makeVFloatPtr(&floatField)),
                         ValueRef(makeVStringPtr(&textField))};
    ValueRef nine(makeVInt(9));
    for (ValueRef& v : values) {
        v->clear();
        // The three setters cover the three kinds in the list, so a value that was still bound
        // would put 9 into its field.
        v->setInt(9);
        v->setFloat(9.0f);
        v->setText("9");
        v->assignFrom(nine.get());
        // The same row holds for the three kinds. An unbound string gives 0 as its source text,
        // where a plain empty string gives a pair of quotes.
        expectConversions(*v, {false, 0, 0.0f, "", "0"}, "unbound");
        // With no field to read, clone() must still return a value, as the next line dereferences
        // it.
        ValueRef copy(v->clone());
        EXPECT_FALSE(copy->toBool());
    }
    EXPECT_EQ(5, intField);
    EXPECT_EQ(5.0f, floatField);
    EXPECT_EQ("five", textField);
}

// A write-through value outliving the object that owns its field acts unbound.
TEST(WriteThrough, UnboundOnceTheOwnerDies) {
    // The fields end with the object, so a value bound to one of them must stop using its address
    // at that point.
    struct Owner : mvScriptObject {
        int32_t count = 4;
        float speed = 2.0f;
    };
    // Built on the heap so that release() can end it while the two values below stay in scope.
    auto* owner = new Owner;
    // Passing the owner is what lets the value notice its death. The tests above pass none, and
    // there the fields simply outlive the values.
    ValueRef count(makeVIntPtr(&owner->count, owner));
    ValueRef speed(makeVFloatPtr(&owner->speed, owner));
    count->setInt(6);
    EXPECT_EQ(6, owner->count);
    // The bound values add no reference to the owner, so this release destroys it.
    owner->release();

    count->setInt(7); // would write freed memory
    speed->setFloat(1.0f);
    expectConversions(*count, {false, 0, 0.0f, "", "0"}, "count");
    expectConversions(*speed, {false, 0, 0.0f, "", "0"}, "speed");
}
