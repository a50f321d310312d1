// Member tables: matching by name and argument count, overloads, setters, base tables,
// shadowing, and the fall-through to events; typed weak handles.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakeLanguage.h"
#include "script/mvMemberTable.h"
#include "script/mvScriptObject.h"
#include "script/mvValueFactory.h"
#include "script/mvWeak.h"

namespace {

// Base of a two-level hierarchy. Its table has one entry of each kind: a readable and writable
// property, a plain read, a method with a fixed argument count, and a setter with no read beside
// it.
class Animal : public mvScriptObject {
public:
    const char* className() const override { return "Animal"; }
    // The table is a function-local static, so it is built on first use and shared by all
    // instances. Returning it by reference lets a derived class chain its own table to this one.
    // The null first argument means that there is no base table to search next.
    static const mvMembers<Animal>& members() {
        using M = mvMember<Animal>;
        static const mvMembers<Animal> table(nullptr, {
            M::property("legs", [](Animal& a) { return makeVIntPtr(&a.legs, &a); },
                        [](Animal& a, mvVariant* v) { a.legs = v->toInt(); }),
            M::get("sound", [](Animal&) { return makeVString("..."); }),
            M::method("feed", 1, [](Animal& a, const mvArgList& args) -> mvVariant* {
                // The entry claims calls with exactly one argument, so args[0] exists here.
                a.meals.push_back(args[0]->toText());
                return nullptr;
            }),
            M::setter("name", [](Animal& a, mvVariant* v) { a.name = v->toText(); }),
        });
        return table;
    }
    // Dispatch starts from this virtual call, so an object is searched from the table of its real
    // class even through a base pointer.
    const mvMemberTable* memberTable() const override { return &members(); }

    int32_t legs = 4;
    std::string name;
    std::vector<std::string> meals;
};

// Shadows "sound", adds overloads of "speak" by argument count and a member of any count.
class Dog : public Animal {
public:
    const char* className() const override { return "Dog"; }
    static const mvMembers<Dog>& members() {
        using M = mvMember<Dog>;
        // Calling Animal::members() here builds the base table before this one, whatever the order
        // in which the classes are first used.
        static const mvMembers<Dog> table(&Animal::members(), {
            M::get("sound", [](Dog&) { return makeVString("woof"); }),
            M::method("speak", 0, [](Dog&, const mvArgList&) { return makeVString("speak"); }),
            M::method("speak", 2, [](Dog&, const mvArgList& args) {
                return makeVString(args[0]->toText() + args[1]->toText());
            }),
            M::method("count", mvMemberTable::ANY_ARGS,
                      [](Dog&, const mvArgList& args) { return makeVInt(int32_t(args.size())); }),
            M::methodFrom("join", 2, [](Dog&, const mvArgList& args) {
                std::string text;
                // The entry sets only a minimum of two arguments, so the body loops instead of
                // using fixed indexes.
                for (const mvVariant* arg : args) text += arg->toText();
                return makeVString(text);
            }),
        });
        return table;
    }
    const mvMemberTable* memberTable() const override { return &members(); }
};

// Takes over the caller's reference and releases it, so the value must not be used afterwards. A
// null result becomes the text <null>, which lets a table of expected texts cover unanswered calls
// too.
std::string textOf(mvVariant* value) {
    const std::string text = value ? value->toText() : "<null>";
    if (value) value->release();
    return text;
}

class MemberTableTest : public testing::Test {
protected:
    // A new one is made for each test. Handlers only run while a language is installed, so the
    // event test depends on it.
    FakeLanguage language;
};

} // namespace

TEST_F(MemberTableTest, CallsMatchByNameAndArgumentCountThroughTheBaseTables) {
    Dog dog;
    // The argument lists hold raw pointers. These references keep the values alive while the cases
    // run.
    ValueRef a(makeVString("a"));
    ValueRef b(makeVString("b"));
    ValueRef c(makeVString("c"));
    const struct {
        const char* member;
        mvArgList args;
        const char* answer;
    } cases[] = {
        {"sound", {}, "woof"},              // the derived entry shadows the base's
        {"sound", {a.get()}, "woof"},       // a read takes any count
        {"legs", {}, "4"},                  // from the base table
        {"speak", {}, "speak"},             // overloads by count
        {"speak", {a.get(), b.get()}, "ab"},
        {"speak", {a.get()}, "<null>"},     // no overload of one: the event, without handlers
        {"count", {a.get(), b.get(), c.get()}, "3"},
        {"join", {a.get(), b.get()}, "ab"},            // two or more
        {"join", {a.get(), b.get(), c.get()}, "abc"},
        {"join", {a.get()}, "<null>"},                 // fewer: the event
        {"name", {}, "<null>"},             // a setter alone claims no read
        {"Sound", {}, "<null>"},            // names are exact
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.member);
        EXPECT_EQ(test.answer, textOf(dog.callMethod(test.member, nullptr, test.args)));
    }
}

TEST_F(MemberTableTest, UnclaimedCallsFireTheirEvent) {
    Dog dog;
    // The handler answers with its argument count, so a result of 1 shows that the event ran and
    // got the argument.
    FakeHandler handler([](const mvArgList& args, mvVariant*) { return makeVInt(int32_t(args.size())); });
    dog.addEventHandler("speak", handler.function());
    dog.addEventHandler("bark", handler.function());
    ValueRef one(makeVInt(1));
    EXPECT_EQ("1", textOf(dog.callMethod("speak", nullptr, {one.get()})));
    EXPECT_EQ("1", textOf(dog.callMethod("bark", nullptr, {one.get()})));
    // A handler is registered for "speak", but the overload without arguments claims this call, so
    // the event does not fire.
    EXPECT_EQ("speak", textOf(dog.callMethod("speak", nullptr, mvNoArgs)));
}

// The setters for "legs" and "name" are in Animal's table and are reached through Dog's. The null
// write comes after the 6, so the final check would notice if it had reset the field.
TEST_F(MemberTableTest, WritesGoToTheFirstSetterAndNullIsIgnored) {
    Dog dog;
    ValueRef six(makeVInt(6));
    ValueRef rex(makeVString("rex"));
    dog.setProperty("legs", six.get());
    dog.setProperty("name", rex.get());
    dog.setProperty("sound", rex.get()); // no setter anywhere: nothing
    dog.setProperty("legs", nullptr);
    EXPECT_EQ(6, dog.legs);
    EXPECT_EQ("rex", dog.name);
    ValueRef meal(makeVString("bone"));
    EXPECT_EQ(nullptr, dog.callMethod("feed", nullptr, {meal.get()}));
    EXPECT_EQ(std::vector<std::string>{"bone"}, dog.meals);
}

TEST_F(MemberTableTest, ManyMembersStayFindable) {
    // Enough names to fill several probes of the hash slots.
    std::vector<std::string> names;
    for (int32_t i = 0; i < 200; ++i) names.push_back("member" + std::to_string(i));
    // A table written by hand, whose invoke answers with the entry's index. That shows which entry
    // a lookup found, not just that it found one.
    struct Big final : mvMemberTable {
        explicit Big(const std::vector<std::string>& names) : mvMemberTable(nullptr, entries(names)) {}
        static std::vector<Entry> entries(const std::vector<std::string>& names) {
            std::vector<Entry> list;
            // The entries are built from pointers into the names, so the vector is filled before
            // the table is made and is not changed while the table exists.
            for (const std::string& name : names) list.push_back({name.c_str(), ANY_ARGS, true, false, false, false, false, false, -1});
            return list;
        }
        mvVariant* invoke(size_t entry, mvScriptObject&, const mvArgList&) const override {
            return makeVInt(int32_t(entry));
        }
        void assign(size_t, mvScriptObject&, mvVariant*) const override {}
    } table(names);
    Animal animal;
    for (size_t i = 0; i < names.size(); ++i) {
        const mvMemberTable::Match match = mvMemberTable::matchCall(&table, names[i], 0);
        ASSERT_TRUE(match) << names[i];
        // Entry i was made from names[i], so looking up "member37" has to answer 37.
        EXPECT_EQ(std::to_string(i), textOf(match.call(animal, mvNoArgs)));
    }
    // A name that was never stored must end the search without a match, even among this many
    // occupied slots.
    EXPECT_FALSE(mvMemberTable::matchCall(&table, "member200", 0));
}

// An interface beside the script object base, as input targets are.
class Walker {
public:
    virtual ~Walker() = default;
};

// Walker is the second base, so its part of the object may lie at another address than the Dog
// part. A handle to it has to convert the pointer, not just reinterpret it.
class WalkingDog : public Dog, public Walker {};

TEST_F(MemberTableTest, WeakHandlesReadNullOnceTheObjectIsGoneOrOfAnotherClass) {
    // Made on the heap because the release further down deletes it.
    auto* dog = new WalkingDog;
    Animal animal;
    const mvWeak<Dog> weakDog(dog);
    const mvWeak<Walker> walker(dog);
    EXPECT_EQ(dog, weakDog.get());
    EXPECT_EQ(dog, walker.get());
    EXPECT_EQ(nullptr, mvWeak<Dog>(nullptr).get());
    EXPECT_EQ(nullptr, mvWeak<Dog>::fromHandle(animal.handle()).get()); // an Animal, not a Dog
    EXPECT_EQ(nullptr, mvWeak<Walker>::lookup(animal.handle()));
    // Asking for a base class succeeds, because a Dog is also an Animal.
    EXPECT_EQ(dog, mvWeak<Animal>::lookup(dog->handle()));
    ValueRef value(makeVObject(dog));
    EXPECT_EQ(dog, objectFromValueAs<Dog>(value.get()));
    ValueRef forged(makeVInt(123456));
    // An int that names no live object gives null.
    EXPECT_EQ(nullptr, objectFromValueAs<Dog>(forged.get()));
    EXPECT_FALSE(weakDog.isDead());

    // The object value made above still exists at this point, yet the weak handles read null
    // afterwards: an object value does not keep its object alive.
    dog->release();
    EXPECT_EQ(nullptr, weakDog.get());
    EXPECT_EQ(nullptr, walker.get());
    EXPECT_TRUE(weakDog.isDead());
    // The number itself is kept after the object has gone; only the lookup through it fails.
    EXPECT_NE(0, weakDog.handle());
}
