// The application window base: input-target choice and script members.
#include <gtest/gtest.h>

#include "engine/moduleTesting.h"
#include "render/mvWindow.h"

namespace {

// A module that is also an input object and logs its focus changes.
class TargetModule : public mvModule, public mvInputObject {
public:
    // The log is held by reference and belongs to the fixture, so several targets write to one
    // list and the order of their focus changes can be compared.
    TargetModule(mvModule* owner, std::string name, std::vector<std::string>& log)
        : mvModule(owner), name(std::move(name)), log(log) {}
    void setFocus(bool focused) override { log.push_back(name + (focused ? " +" : " -")); }

    std::string name;
    std::vector<std::string>& log;
};

// Drives the window through its script interface, with modules owned by the tree's root. Focus
// changes land in the shared log as "name +" and "name -".
class Window : public TreeTest {
protected:
    // The member initialiser of window has run by the time this body does, and root, which belongs
    // to the base class, was built before both.
    Window() { window->attachToOwner(); }

    TargetModule* target(const std::string& name) {
        auto* module = new TargetModule(&root, name, log);
        module->attachToOwner();
        return module;
    }
    // Goes through callMethod as a script would. The argument list holds bare pointers, so the
    // values vector must live until the call returns.
    void add(TargetModule* t, int32_t priority) {
        std::vector<ValueRef> values;
        values.emplace_back(makeVObject(t));
        values.emplace_back(makeVInt(priority));
        mvArgList args{values[0].get(), values[1].get()};
        EXPECT_EQ(nullptr, window->callMethod("addInputTarget", nullptr, args));
    }
    void remove(TargetModule* t) {
        ValueRef value(makeVObject(t));
        EXPECT_EQ(nullptr, window->callMethod("removeInputTarget", nullptr, {value.get()}));
    }

    mvWindow* window = new mvWindow(&root);
};

TEST_F(Window, HighestPriorityWinsAndLaterEntriesWinTies) {
    TargetModule* a = target("a");
    TargetModule* b = target("b");
    TargetModule* c = target("c");
    add(a, 0);
    add(b, 5);
    add(c, 5);
    EXPECT_EQ(c, window->inputTarget());
    // Each add chooses again at once: b outranks a, then c wins the tie at 5 as the later entry.
    // The old target loses the focus before the new one gains it.
    EXPECT_EQ((std::vector<std::string>{"a +", "a -", "b +", "b -", "c +"}), log);
    log.clear();
    // Removing the current target hands the focus to the best entry left, b at 5 over a at 0.
    remove(c);
    EXPECT_EQ(b, window->inputTarget());
    EXPECT_EQ((std::vector<std::string>{"c -", "b +"}), log);
}

TEST_F(Window, NegativePriorityOnlyByName) {
    TargetModule* shy = target("shy");
    // A negative priority keeps the entry out of the automatic choice, but assigning inputTarget
    // directly still selects it.
    add(shy, -1);
    EXPECT_EQ(nullptr, window->inputTarget());
    set(*window, "inputTarget", makeVObject(shy));
    EXPECT_EQ(shy, window->inputTarget());
    EXPECT_EQ(shy->handle(), result(*window, "inputTarget")->toInt());
}

TEST_F(Window, RemovingErasesTheLastDuplicate) {
    TargetModule* t = target("t");
    // One target may be listed twice. Removal takes a single entry, the one added last, so
    // priority 3 stays and 1 goes.
    add(t, 3);
    add(t, 1);
    remove(t);
    ASSERT_EQ(1u, window->inputTargets().size());
    EXPECT_EQ(3, window->inputTargets()[0].priority);
    // Removing a module that was never listed changes nothing.
    remove(target("never added"));
    EXPECT_EQ(1u, window->inputTargets().size());
}

TEST_F(Window, NonInputValuesSelectTheBestEntry) {
    TargetModule* best = target("best");
    TargetModule* other = target("other");
    add(best, 2);
    set(*window, "inputTarget", makeVObject(other));
    // A direct assignment does not need the module to be in the list. Any value that is not an
    // input object falls back to the best listed entry, as the steps below show.
    EXPECT_EQ(other, window->inputTarget());
    set(*window, "inputTarget", makeVObject(make(&root, "plain module")));
    EXPECT_EQ(best, window->inputTarget());
    set(*window, "inputTarget", makeVObject(other));
    set(*window, "inputTarget", makeVInt(0));
    EXPECT_EQ(best, window->inputTarget());
    set(*window, "inputTarget", makeVInt(123456789));  // a forged handle names nothing
    EXPECT_EQ(best, window->inputTarget());
}

TEST_F(Window, DeletedTargetsAreNeverCalled) {
    TargetModule* low = target("low");
    TargetModule* high = target("high");
    add(low, 1);
    add(high, 9);
    high->destroyAndRelease();  // deleted without leaving the list
    // The deletion itself triggers no new choice: the target reads as null although low is still
    // listed.
    EXPECT_EQ(nullptr, window->inputTarget());
    log.clear();
    remove(low);  // chooses again: the dead entry is dropped, not chosen as a null target
    EXPECT_EQ(nullptr, window->inputTarget());
    add(low, 1);
    EXPECT_EQ(low, window->inputTarget());
    EXPECT_EQ((std::vector<std::string>{"low +"}), log);
    // The dead entry was discarded during the earlier removal, so only the newly added one counts.
    EXPECT_EQ(1u, window->inputTargets().size());
}

TEST_F(Window, AddAndRemoveWithOtherArgumentCountsAreEvents) {
    TargetModule* t = target("t");
    std::vector<ValueRef> values;
    for (int i = 0; i < 3; ++i) values.emplace_back(makeVObject(t));
    // Adding works with one or two arguments and removing with one. Other counts must leave the
    // list alone.
    const mvArgList three{values[0].get(), values[1].get(), values[2].get()};
    const mvArgList two{values[0].get(), values[1].get()};
    window->callMethod("addInputTarget", nullptr, three);
    window->callMethod("removeInputTarget", nullptr, two);
    window->callMethod("addInputTarget", nullptr, mvNoArgs);
    EXPECT_TRUE(window->inputTargets().empty());
}

TEST_F(Window, AddWithoutPriorityListsAtZero) {
    TargetModule* t = target("t");
    ValueRef value(makeVObject(t));
    EXPECT_EQ(nullptr, window->callMethod("addInputTarget", nullptr, {value.get()}));
    ASSERT_EQ(1u, window->inputTargets().size());
    // Zero is the lowest priority that still takes part in the automatic choice, so the target is
    // selected straight away.
    EXPECT_EQ(0, window->inputTargets()[0].priority);
    EXPECT_EQ(t, window->inputTarget());
}

TEST_F(Window, FieldsAndCopies) {
    EXPECT_EQ("Movrel Window", call(*window, "title"));
    EXPECT_EQ("640", call(*window, "width"));
    EXPECT_EQ("480", call(*window, "height"));

    // Write-through: assigning the returned value changes the field.
    ValueRef width = result(*window, "width");
    ValueRef wide(makeVInt(800));
    width->assignFrom(wide.get());
    EXPECT_EQ(800, window->width);
    set(*window, "height", makeVInt(600));
    EXPECT_EQ(600, window->height);
    set(*window, "title", makeVString("Flight"));
    EXPECT_EQ("Flight", window->title);

    // Copies: changing the returned value leaves the window alone.
    ValueRef wait = result(*window, "waitMessages");
    EXPECT_EQ("false", wait->toText());
    ValueRef yes(makeVBool(true));
    wait->assignFrom(yes.get());
    // The field holds 0 or 1 while scripts see a boolean, so the value read is a separate one and
    // writing to it has no effect here.
    EXPECT_EQ(0, window->waitMessages);
    set(*window, "waitMessages", makeVBool(true));
    set(*window, "mouseCapture", makeVInt(1));
    EXPECT_EQ(1, window->waitMessages);
    EXPECT_EQ("true", call(*window, "mouseCapture"));
}

TEST_F(Window, BackgroundIsTheScriptColourValue) {
    EXPECT_EQ("255", call(*window, "background"));  // opaque black: alpha in the low byte
    set(*window, "background", makeVInt(int32_t(0x11223344)));
    // The value's second and third bytes change places: 0x22 and 0x33 arrive as 0x33 and 0x22,
    // while the first and last stay put. Reading must swap them back to return the same number.
    EXPECT_EQ((mvColor{0x11, 0x33, 0x22, 0x44}), window->background);
    EXPECT_EQ(std::to_string(0x11223344), call(*window, "background"));
}

TEST_F(Window, KeyIsWriteOnly) {
    set(*window, "key", makeVInt(7));
    EXPECT_EQ(7, window->key);
    bool fired = false;
    window->addEventHandler("key", handler([&](const mvArgList&, mvVariant*) {
        fired = true;
        return nullptr;
    }));
    EXPECT_EQ("<none>", call(*window, "key"));
    EXPECT_TRUE(fired);  // the read went on to the module and became an event
}

TEST_F(Window, VideoWithoutDeviceNamesNothing) {
    // With no device present, the script gets 0 as the handle.
    EXPECT_EQ(0, result(*window, "video")->toInt());
}

}  // namespace
