// Script objects: member dispatch, handler table, event dispatch and its safety, destruction.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakeLanguage.h"
#include "script/mvScriptObject.h"
#include "script/mvValueFactory.h"
#include "script/mvVObject.h"

namespace {

// A class with one method that needs exactly one argument and one property.
class Greeter : public mvScriptObject {
public:
    int32_t volume = 0;
    // Not owned, and null unless a test wants to observe the destruction. The vector must outlive
    // the object, because the destructor writes to it.
    std::vector<std::string>* deaths = nullptr;

    ~Greeter() override {
        if (deaths)
            deaths->push_back("greeter");
    }
    const char* className() const override { return "Greeter"; }
    // The class answers its own members first and passes the rest to the base, which fires the
    // event of that name. "greet" is claimed only with exactly one argument, while "volume" is
    // claimed with any count.
    mvVariant* callMethod(const std::string& name, mvBlock* caller,
                          const mvArgList& args) override {
        if (name == "greet" && args.size() == 1)
            return makeVString("hello " + args[0]->toText());
        // The value refers to the field itself, so a write through it changes volume.
        if (name == "volume")
            return makeVIntPtr(&volume, this);
        return mvScriptObject::callMethod(name, caller, args);
    }
    void setProperty(const std::string& name, mvVariant* value) override {
        if (name == "volume")
            volume = value->toInt();
        else
            mvScriptObject::setProperty(name, value);
    }
};

class ScriptObjectTest : public testing::Test {
protected:
    FakeLanguage language;
    std::vector<std::string> trace;

    // A handler that records its name and arguments and returns its name.
    FakeHandler* recorder(const std::string& name) {
        // Each handler has its own allocation, so the pointers handed out stay valid when the
        // vector grows. The lambda copies the name because the parameter is gone by the time an
        // event fires.
        handlers.push_back(std::make_unique<FakeHandler>(
            [this, name](const mvArgList& args, mvVariant*) {
                std::string entry = name;
                for (const mvVariant* arg : args) {
                    entry += ' ';  // "+" of a literal and a temporary trips GCC 12's -Wrestrict
                    entry += arg->toText();
                }
                trace.push_back(entry);
                return makeVString(name);
            }));
        return handlers.back().get();
    }
    // For tests that need their own body. Bodies often capture locals of the test by reference, so
    // they must not fire after the test body has ended.
    FakeHandler* handler(std::function<mvVariant*(const mvArgList&, mvVariant*)> body) {
        handlers.push_back(std::make_unique<FakeHandler>(std::move(body)));
        return handlers.back().get();
    }

    // Fixture members outlive the locals of a test body. An object on the stack therefore dies
    // first, while the handlers it must notify still exist.
    std::vector<std::unique_ptr<FakeHandler>> handlers;
};

} // namespace

TEST_F(ScriptObjectTest, ClassMembersComeFirstAndTheRestBecomesEvents) {
    Greeter g;
    EXPECT_STREQ("Greeter", g.className());
    // Registered under the name of a real member, to show that the member wins when the argument
    // count fits and that the event gets the call when it does not.
    g.addEventHandler("greet", recorder("onGreet")->function());

    ValueRef bob(makeVString("bob"));
    ValueRef answer(g.callMethod("greet", nullptr, {bob.get()}));
    EXPECT_EQ("hello bob", answer->toText());
    EXPECT_TRUE(trace.empty());

    // Another argument count is not matched: the name falls through and fires the event.
    ValueRef two(makeVInt(2));
    ValueRef eventAnswer(g.callMethod("greet", nullptr, {bob.get(), two.get()}));
    EXPECT_EQ("onGreet", eventAnswer->toText());
    ValueRef none(g.callMethod("greet", nullptr, mvNoArgs));
    EXPECT_EQ((std::vector<std::string>{"onGreet bob 2", "onGreet"}), trace);

    // Unknown members without handlers: null, nothing happens.
    EXPECT_EQ(nullptr, g.callMethod("anything", nullptr, {bob.get()}));

    ValueRef seven(makeVInt(7));
    g.setProperty("volume", seven.get());
    // A name that no class claims is ignored on writing.
    g.setProperty("unknown", seven.get());
    EXPECT_EQ(7, g.volume);
    mvScriptObject base;
    EXPECT_STREQ("mvScriptObject", base.className());
}

TEST_F(ScriptObjectTest, HandlersRunInRegistrationOrderAndTheLastResultIsReturned) {
    mvScriptObject obj;
    FakeHandler* a = recorder("A");
    FakeHandler* b = recorder("B");
    obj.addEventHandler("hit", a->function());
    obj.addEventHandler("hit", b->function());
    obj.addEventHandler("other", recorder("C")->function());

    // Counted before the argument is made, so once the argument and the result are released the
    // number must be back here. A higher count would mean that the dispatch kept A's result or the
    // $_ value.
    const int32_t live = liveVariantCount;
    ValueRef arg(makeVInt(3));
    const mvArgList args{arg.get()};
    ValueRef result(obj.fireEvent("hit", &args));
    EXPECT_EQ("B", result->toText());
    EXPECT_EQ((std::vector<std::string>{"A 3", "B 3"}), trace);
    result.reset();
    arg.reset();
    EXPECT_EQ(live, liveVariantCount); // A's result and $_ were released
    // The dispatch holds its own reference to the object while it runs and must give it back at
    // the end.
    EXPECT_EQ(1, obj.refCount());

    // A disabled handler is skipped and leaves the result alone.
    b->enabled = false;
    ValueRef onlyA(obj.fireEvent("hit", nullptr));
    EXPECT_EQ("A", onlyA->toText());
    a->enabled = false;
    EXPECT_EQ(nullptr, obj.fireEvent("hit", nullptr));
    EXPECT_EQ(nullptr, obj.fireEvent("nobody", nullptr));
}

TEST_F(ScriptObjectTest, DuplicateRegistrationsRunTwiceAndAreRemovedOneByOne) {
    mvScriptObject obj;
    FakeHandler* a = recorder("A");
    obj.addEventHandler("e", a->function());
    obj.addEventHandler("e", a->function());
    // The temporary takes the returned reference and drops it at once. Without it the handler's
    // result would leak.
    ValueRef(obj.fireEvent("e", nullptr));
    EXPECT_EQ(2u, trace.size());
    // One removal takes off one registration: two runs before it and one after make three trace
    // entries.
    obj.removeEventHandler("e", a->function());
    ValueRef(obj.fireEvent("e", nullptr));
    EXPECT_EQ(3u, trace.size());
    obj.removeEventHandler("e", a->function());
    // The list is already empty here, so this removal must do nothing.
    obj.removeEventHandler("e", a->function());
    EXPECT_FALSE(obj.hasEventHandler("e"));
}

TEST_F(ScriptObjectTest, SelfNamesTheFiringObjectAlsoAroundNestedEvents) {
    mvScriptObject first, second;
    std::vector<int32_t> seen;
    // The top of the with stack is what a script sees as $_. An object value converts to its
    // handle, so the numbers show which object it is.
    auto top = [&] { return language.withStack.back()->toInt(); };
    FakeHandler* inner = handler([&](const mvArgList&, mvVariant*) {
        seen.push_back(top());
        return nullptr;
    });
    FakeHandler* outer = handler([&](const mvArgList&, mvVariant* self) {
        seen.push_back(top());
        EXPECT_EQ(VT_OBJECT, self->typeId());
        ValueRef(second.fireEvent("inner", nullptr));
        // The nested event has pushed and popped its own object, so the first one must be on top
        // again.
        seen.push_back(top());
        return nullptr;
    });
    first.addEventHandler("outer", outer->function());
    second.addEventHandler("inner", inner->function());
    ValueRef(first.fireEvent("outer", nullptr));
    // The outer handler sees first, the inner one sees second, and the outer one sees first again
    // after the nested call.
    EXPECT_EQ((std::vector<int32_t>{first.handle(), second.handle(), first.handle()}), seen);
}

// A dispatch works on the handlers registered when it began. The second handler, removed by the
// first, still runs this time, and the newly added one waits.
TEST_F(ScriptObjectTest, HandlersAddedOrRemovedDuringADispatchWaitForTheNextEvent) {
    mvScriptObject obj;
    FakeHandler* late = recorder("late");
    FakeHandler* second = recorder("second");
    FakeHandler* first = handler([&](const mvArgList&, mvVariant*) {
        trace.push_back("first");
        obj.addEventHandler("e", late->function());
        obj.removeEventHandler("e", second->function());
        return nullptr;
    });
    obj.addEventHandler("e", first->function());
    obj.addEventHandler("e", second->function());
    ValueRef(obj.fireEvent("e", nullptr));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), trace);
    trace.clear();
    // The first handler would register the late one again on every event, so it is taken off to
    // leave a single registration.
    obj.removeEventHandler("e", first->function());
    ValueRef(obj.fireEvent("e", nullptr));
    EXPECT_EQ((std::vector<std::string>{"late"}), trace);
}

TEST_F(ScriptObjectTest, AHandlerThatDeletesItsObjectDoesNotBreakTheDispatch) {
    std::vector<std::string> deaths;
    // On the heap with one reference, so the release inside the handler gives up the only one the
    // test holds.
    auto* g = new Greeter;
    g->deaths = &deaths;
    FakeHandler* killer = handler([&](const mvArgList&, mvVariant*) {
        g->release(); // the owner lets go: only the dispatch holds the object now
        trace.push_back("killer");
        return nullptr;
    });
    FakeHandler* after = handler([&](const mvArgList&, mvVariant* self) {
        // The destructor must not have run yet when the second handler is called, which the still
        // empty list shows.
        trace.push_back(deaths.empty() ? "alive" : "dead");
        EXPECT_TRUE(self->toBool());
        return makeVInt(1);
    });
    g->addEventHandler("e", killer->function());
    g->addEventHandler("e", after->function());
    ValueRef result(g->fireEvent("e", nullptr));
    EXPECT_EQ((std::vector<std::string>{"killer", "alive"}), trace);
    // The object goes when the dispatch drops its reference, so g must not be used after fireEvent
    // has returned.
    EXPECT_EQ((std::vector<std::string>{"greeter"}), deaths);
    EXPECT_EQ(1, result->toInt());
}

TEST_F(ScriptObjectTest, AHandlerDeletedByAnEarlierHandlerIsSkipped) {
    mvScriptObject obj;
    // Held apart from the fixture's handlers so that it can be deleted in the middle of a
    // dispatch.
    auto doomed = std::make_unique<FakeHandler>([&](const mvArgList&, mvVariant*) {
        trace.push_back("doomed");
        return nullptr;
    });
    FakeHandler* unloader = handler([&](const mvArgList&, mvVariant*) {
        // Its script goes: the script takes its registration off the object, then deletes it.
        obj.removeEventHandler("e", doomed->function());
        // The registration has to come off first, since that call still needs the handler's
        // function. A handler that was removed but still exists would run in this dispatch; a
        // deleted one must be skipped.
        doomed.reset();
        return makeVInt(5);
    });
    obj.addEventHandler("e", unloader->function());
    obj.addEventHandler("e", doomed->function());
    ValueRef result(obj.fireEvent("e", nullptr));
    EXPECT_TRUE(trace.empty());
    // The skipped handler leaves the earlier result in place.
    EXPECT_EQ(5, result->toInt());
}

TEST_F(ScriptObjectTest, DestructorMakesEveryHandlersScriptForgetTheRegistration) {
    FakeHandler* a = recorder("A");
    FakeHandler* b = recorder("B");
    auto* obj = new mvScriptObject;
    obj->addEventHandler("x", a->function());
    obj->addEventHandler("y", b->function());
    obj->addEventHandler("y", a->function());
    // True means that this was the last reference and the object has been deleted. Below, obj
    // serves only as an address to compare.
    EXPECT_TRUE(obj->release());
    using Forgotten = std::vector<std::pair<mvScriptObject*, std::string>>;
    // Each handler hears only of its own registrations, with the event name for each, so A gets
    // two entries and B gets one.
    EXPECT_EQ((Forgotten{{obj, "x"}, {obj, "y"}}), a->forgotten);
    EXPECT_EQ((Forgotten{{obj, "y"}}), b->forgotten);
}

TEST_F(ScriptObjectTest, ReferenceCount) {
    auto* obj = new mvScriptObject;
    EXPECT_EQ(1, obj->refCount());
    // addRef returns the object itself, so the new reference can be passed on in the same
    // expression.
    EXPECT_EQ(obj, obj->addRef());
    EXPECT_FALSE(obj->release());
    EXPECT_TRUE(obj->release());
}

// Without a language installed, handlers are not available: events run nothing.
TEST(ScriptObjectWithoutLanguage, EventsRunNothing) {
    // This is a plain TEST without the fixture, so no FakeLanguage exists. Registering still
    // works, but the event gives null and leaves the reference count as it was.
    FakeHandler h([](const mvArgList&, mvVariant*) { return makeVInt(1); });
    mvScriptObject obj;
    obj.addEventHandler("e", h.function());
    EXPECT_EQ(nullptr, obj.fireEvent("e", nullptr));
    EXPECT_EQ(1, obj.refCount());
}

// An event fired while the last release deletes the object does not delete it twice.
TEST_F(ScriptObjectTest, AnEventFiredFromTheDestructor) {
    struct Dying : mvScriptObject {
        // The count has already dropped to zero when this runs. A dispatch that takes and drops a
        // reference would bring it back to zero, and that must not start a second deletion. The
        // base class is destroyed after this body, so the handler table is still there.
        ~Dying() override { ValueRef(fireEvent("dying", nullptr)); }
    };
    auto* obj = new Dying;
    obj->addEventHandler("dying", recorder("last words")->function());
    EXPECT_TRUE(obj->release());
    EXPECT_EQ((std::vector<std::string>{"last words"}), trace);
}

namespace {

// An object whose members are a read, a read that changes it, a method, and a field property.
class Lamp final : public mvScriptObject {
public:
    int32_t level = 0;
    const char* className() const override { return "Lamp"; }
    const mvMemberTable* memberTable() const override { return &members(); }
    // The entries differ in what they do to the lamp. "shown" gives a copy of the level, "wake"
    // looks like a read but is marked as changing, "arm" is a method, and "level" hands out the
    // field itself, so reading it changes nothing until something is written through it.
    static const mvMembers<Lamp>& members() {
        using M = mvMember<Lamp>;
        static const mvMembers<Lamp> table(nullptr, {
            M::get("shown", [](Lamp& l) { return makeVInt(l.level); }),
            M::get("wake", [](Lamp& l) -> mvVariant* { l.level = 1; return nullptr; }).changing(),
            M::method("arm", 0, [](Lamp& l, const mvArgList&) -> mvVariant* { l.level = 2; return nullptr; }),
            M::property("level", [](Lamp& l) { return makeVIntPtr(&l.level, &l); },
                        [](Lamp& l, mvVariant* v) { l.level = v->toInt(); }),
        });
        return table;
    }
};

} // namespace

// Whatever a game script's code made or changed runs its later events with a game script's
// rights, whoever registered the handler; what it only read does not.
TEST_F(ScriptObjectTest, WhatAGameScriptChangedRunsItsEventsWithAGameScriptsRights) {
    struct Case {
        const char* what;
        std::function<void(Lamp&)> touch; // runs with a game script's rights
        bool gameRights;
    };
    // "ring" names no member, so that call only fires an event and must not count as a change.
    const std::vector<Case> cases = {
        {"a read", [](Lamp& l) { ValueRef(l.callMethod("shown", nullptr, {})); }, false},
        {"a field read", [](Lamp& l) { ValueRef v(l.callMethod("level", nullptr, {})); (void)v->toInt(); }, false},
        {"an event call", [](Lamp& l) { ValueRef(l.callMethod("ring", nullptr, {})); }, false},
        {"a read that changes", [](Lamp& l) { ValueRef(l.callMethod("wake", nullptr, {})); }, true},
        {"a method", [](Lamp& l) { ValueRef(l.callMethod("arm", nullptr, {})); }, true},
        {"a write", [](Lamp& l) { l.setProperty("level", ValueRef(makeVInt(3)).get()); }, true},
        {"a write through a field", [](Lamp& l) { ValueRef(l.callMethod("level", nullptr, {}))->setInt(4); }, true},
    };
    const auto game = std::make_shared<mvGameSpace>();
    for (const Case& c : cases) {
        // A new lamp for each case, made outside the game scope, so it starts without game rights
        // and keeps nothing from the case before.
        Lamp lamp;
        bool ranWithGameRights = false;
        // Registered before the scope opens, so any rights seen in the handler come from what was
        // done to the lamp and not from who registered it. The flag is read while the handler
        // runs, because the rights apply only during the dispatch.
        lamp.addEventHandler("later", handler([&](const mvArgList&, mvVariant*) {
                                          ranWithGameRights = mvNetworkGameScope::active();
                                          return nullptr;
                                      })->function());
        {
            // The scope closes with this block. If it were still open at fireEvent, the handler
            // would see game rights in every case.
            const mvNetworkGameScope scope(game.get());
            c.touch(lamp);
        }
        ValueRef(lamp.fireEvent("later", nullptr));
        EXPECT_EQ(c.gameRights, ranWithGameRights) << c.what;
    }
    // Made by a game script's code: its events run with the rights from the start.
    bool ranWithGameRights = false;
    std::unique_ptr<Lamp> made;
    {
        const mvNetworkGameScope scope(game.get());
        // Only the making happens inside the scope. The handler is added after it has closed, so
        // the rights can only come from where the lamp was made.
        made = std::make_unique<Lamp>();
    }
    made->addEventHandler("later", handler([&](const mvArgList&, mvVariant*) {
                                       ranWithGameRights = mvNetworkGameScope::active();
                                       return nullptr;
                                   })->function());
    ValueRef(made->fireEvent("later", nullptr));
    EXPECT_TRUE(ranWithGameRights);
}
