// Control activation, focus chain, hit testing, hot state, dragging and keys down the chain.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/guiTesting.h"

namespace {

const std::vector<std::string> ACTIVATION_EVENTS = {"activate", "deactivate"};
const std::vector<std::string> KEY_EVENTS = {"keyDown_A", "keyDown", "keyUp_A"};

using Activation = GuiTest;

// Places passed to makeAt are relative to the parent control. inner sits at 0.125 inside second,
// which sits at 0.375, so on the desktop inner covers 0.5 to 0.625 on both axes.
TEST_F(Activation, HitTestFindsTheDeepestTopMostControl) {
    // Binary fractions, so that the edges compare exactly.
    mvDesktop* desktop = makeAt<mvDesktop>(nullptr, 0, 0, 1, 1);
    mvControl* first = makeAt(desktop, 0.125f, 0.125f, 0.5f, 0.5f);
    // first covers 0.125 to 0.625 and second 0.375 to 0.875, so they overlap between 0.375 and
    // 0.625. Only there does sibling order decide the hit.
    mvControl* second = makeAt(desktop, 0.375f, 0.375f, 0.5f, 0.5f);
    mvControl* inner = makeAt(second, 0.125f, 0.125f, 0.125f, 0.125f);
    struct Case {
        float x, y;
        mvControl* hit;
    };
    // A rectangle includes its left and top edges and excludes its right and bottom ones. The rows
    // on an edge pin this: 0.5 still hits inner, while 0.625 = 0.5 + 0.125 falls through to
    // second.
    const Case cases[] = {
        {0.4375f, 0.4375f, second},  // shared by both: the later sibling
        {0.25f, 0.25f, first},
        {0.5625f, 0.5625f, inner},
        {0.5f, 0.5f, inner},         // inner's own (left, top) lies inside
        {0.625f, 0.5625f, second},   // inner's left + width lies outside it
        {0.0625f, 0.0625f, nullptr}, // the desktop itself is never the answer
        {0.875f, 0.5f, nullptr},     // second's left + width
    };
    for (const Case& c : cases) EXPECT_EQ(desktop->hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    // Click-through, hidden and disabled controls are never hit, nor their children.
    for (auto hideSecond : {+[](mvControl* c) { c->clickThrough = 1; }, +[](mvControl* c) { c->setVisible(false); },
                            +[](mvControl* c) { c->setEnabled(false); }}) {
        // Each pass first undoes what the previous one did, so that exactly one of the three
        // reasons is in force when the hits are checked.
        second->clickThrough = 0;
        second->setVisible(true);
        second->setEnabled(true);
        hideSecond(second);
        // This point hit inner above. With second out of the test its child goes too, and the
        // answer falls through to first, which reaches to 0.625. The next point, 0.75, lies
        // outside first, so nothing is left to hit.
        EXPECT_EQ(desktop->hitTest(0.5625f, 0.5625f), first);
        EXPECT_EQ(desktop->hitTest(0.75f, 0.75f), nullptr);
    }
}

TEST_F(Activation, AClickedEarlierSiblingComesToTheTop) {
    mvDesktop* desktop = makeAt<mvDesktop>(nullptr, 0, 0, 1, 0.75f);
    mvControl* first = makeAt(desktop, 0.1f, 0.1f, 0.4f, 0.4f);
    mvControl* second = makeAt(desktop, 0.3f, 0.3f, 0.4f, 0.4f);
    // The pointer lands at (0.2, 0.2), inside first (0.1 to 0.5) and outside second (0.3 to 0.7),
    // so the overlap plays no part in the click itself.
    desktop->mouseMove(0.2f, 0.2f);
    desktop->keyDown(KEY_MOUSE_LEFT);
    desktop->keyUp(KEY_MOUSE_LEFT);
    EXPECT_EQ(desktop->children().back(), first);
    // (0.35, 0.35) lies in both siblings. The later one wins a hit test, so this answer depends on
    // the click having moved first to the end of the children.
    EXPECT_EQ(desktop->hitTest(0.35f, 0.35f), first);
    EXPECT_TRUE(first->active);
    EXPECT_FALSE(second->active);
}

TEST_F(Activation, FirstClickActivatesUpTheChainThenPressesAndSendsKeys) {
    mvDesktop* desktop = makeAt<mvDesktop>(nullptr, 0, 0, 1, 0.75f);
    mvControl* panel = makeAt(desktop, 0.1f, 0.1f, 0.5f, 0.5f);
    mvControl* button = makeAt(panel, 0.1f, 0.1f, 0.2f, 0.1f);
    const std::vector<std::string> events = {"activate", "deactivate", "mouseDown_MouseLeft", "keyDown_MouseLeft",
                                             "keyDown", "mouseUp_MouseLeft", "keyUp_MouseLeft"};
    record(*desktop, "desktop", events);
    record(*panel, "panel", events);
    record(*button, "button", events);

    // button's absolute rectangle runs from (0.2, 0.2) to (0.4, 0.3), the sum of the panel's place
    // and its own, so this motion brings the pointer onto it.
    desktop->mouseMove(0.25f, 0.25f);
    desktop->keyDown(KEY_MOUSE_LEFT);
    // Activation climbs from the hit control to the desktop, mouseDown goes to the hit control
    // alone, and the key then travels down from the desktop. The activation has to come first: it
    // sets the focus children that the key follows. Each control fires the event named after the
    // key before the general one, which carries the name as its argument.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "button:activate", "panel:activate", "desktop:activate", "button:mouseDown_MouseLeft",
                       "desktop:keyDown_MouseLeft", "desktop:keyDown(MouseLeft)", "panel:keyDown_MouseLeft",
                       "panel:keyDown(MouseLeft)", "button:keyDown_MouseLeft", "button:keyDown(MouseLeft)"}));
    EXPECT_EQ(desktop->focusChild(), panel);
    EXPECT_EQ(panel->focusChild(), button);

    log.clear();
    desktop->keyUp(KEY_MOUSE_LEFT);
    // The release keeps the same pattern: mouseUp at the pressed control, then the key down the
    // chain. A general keyUp is not among the recorded events, so this log says nothing about one.
    EXPECT_EQ(log, (std::vector<std::string>{"button:mouseUp_MouseLeft", "desktop:keyUp_MouseLeft",
                                             "panel:keyUp_MouseLeft", "button:keyUp_MouseLeft"}));

    // A second click fires no activation: all three are active already.
    log.clear();
    desktop->keyDown(KEY_MOUSE_LEFT);
    EXPECT_EQ(log.front(), "button:mouseDown_MouseLeft");
}

TEST_F(Activation, ActivatingASiblingDeactivatesThePreviousFocusChild) {
    mvControl* panel = makeAt(nullptr, 0, 0, 1, 1);
    mvControl* first = makeAt(panel, 0, 0, 0.5f, 0.5f);
    mvControl* second = makeAt(panel, 0.5f, 0, 0.5f, 0.5f);
    record(*first, "first", ACTIVATION_EVENTS);
    record(*second, "second", ACTIVATION_EVENTS);
    set(*first, "active", makeVBool(true));
    // Dropping first's own activation leaves only the events of the hand-over in the log.
    log.clear();
    set(*second, "active", makeVBool(true));
    // The new control's activate fires before the old one's deactivate, so a deactivate handler
    // already runs with its successor chosen.
    EXPECT_EQ(log, (std::vector<std::string>{"second:activate", "first:deactivate"}));
    EXPECT_EQ(panel->focusChild(), second);
    EXPECT_EQ(call(*first, "active"), "false");
}

TEST_F(Activation, AChildActivatedByADeactivateHandlerGivesWayToo) {
    mvControl* panel = makeAt(nullptr, 0, 0, 1, 1);
    mvControl* first = makeAt(panel, 0, 0, 0.25f, 0.5f);
    mvControl* second = makeAt(panel, 0.25f, 0, 0.25f, 0.5f);
    mvControl* third = makeAt(panel, 0.5f, 0, 0.25f, 0.5f);
    set(*first, "active", makeVBool(true));
    // Activating second deactivates first, and this handler then activates third in the middle of
    // that hand-over. The outer activation must still win: second ends as the focus child and
    // third is inactive again.
    first->addEventHandler("deactivate", handler([third](const mvArgList&, mvVariant*) {
        set(*third, "active", makeVBool(true));
        return nullptr;
    }));
    set(*second, "active", makeVBool(true));
    EXPECT_EQ(panel->focusChild(), second);
    EXPECT_EQ(call(*third, "active"), "false");

    // Two that activate each other when they lose the focus end too.
    second->addEventHandler("deactivate", handler([third](const mvArgList&, mvVariant*) {
        set(*third, "active", makeVBool(true));
        return nullptr;
    }));
    // second and third now hand the focus to each other whenever they lose it. Activating first
    // starts that exchange, which has to stop after a bounded number of rounds with first, the
    // control asked for, in focus. A plain repeat until nobody objects would never return here.
    third->addEventHandler("deactivate", handler([second](const mvArgList&, mvVariant*) {
        set(*second, "active", makeVBool(true));
        return nullptr;
    }));
    set(*first, "active", makeVBool(true));
    EXPECT_EQ(panel->focusChild(), first);
}

TEST_F(Activation, ActivationNeedsCanActivateAndAChange) {
    mvControl* panel = makeAt(nullptr, 0, 0, 1, 1);
    mvControl* control = makeAt(panel, 0, 0, 0.5f, 0.5f);
    mvControl* last = makeAt(panel, 0.5f, 0, 0.5f, 0.5f);
    record(*control, "c", ACTIVATION_EVENTS);
    // With canActivate at 0 the write of true is refused. The write of false that follows changes
    // nothing, as the control was never active, so neither fires an event.
    control->canActivate = 0;
    set(*control, "active", makeVBool(true));
    set(*control, "active", makeVBool(false));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(panel->focusChild(), nullptr);
    // An accepted activation by click would bring a control to the end of the children. The
    // refused one must leave the order alone, so last stays there.
    EXPECT_EQ(panel->children().back(), last);
}

TEST_F(Activation, ActivationShowsAndHidingDeactivates) {
    mvControl* panel = makeAt(nullptr, 0, 0, 1, 1);
    // A control from make starts hidden, unlike the grandchild placed inside it, so the test can
    // see the activation show it.
    mvControl* child = make(panel);
    mvControl* grandchild = makeAt(child, 0, 0, 0.1f, 0.1f);
    record(*child, "child", ACTIVATION_EVENTS);
    record(*grandchild, "grandchild", ACTIVATION_EVENTS);
    // Activation climbs from the grandchild to its parent, and the hidden child is made visible on
    // the way.
    grandchild->activateFromClick();
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(log, (std::vector<std::string>{"grandchild:activate", "child:activate"}));

    log.clear();
    set(*child, "visible", makeVBool(false));
    // Hiding deactivates from the hidden control downwards, the reverse of the activation order,
    // and clears the focus links on both levels, so that no key can reach the hidden branch
    // afterwards.
    EXPECT_EQ(log, (std::vector<std::string>{"child:deactivate", "grandchild:deactivate"}));
    EXPECT_EQ(panel->focusChild(), nullptr);
    EXPECT_EQ(child->focusChild(), nullptr);
}

TEST_F(Activation, ReactivationRestoresAVisibleFocusChildOnly) {
    mvControl* panel = makeAt(nullptr, 0, 0, 1, 1);
    mvControl* child = makeAt(panel, 0, 0, 0.5f, 0.5f);
    child->canActivate = 0; // stays panel's focus child through the panel's deactivation
    // The link is set directly, because setActive on the child would be refused while canActivate
    // is 0.
    panel->childActivated(child);
    record(*child, "child", ACTIVATION_EVENTS);
    panel->setActive(true);
    EXPECT_EQ(panel->focusChild(), child);

    panel->setActive(false);
    // The child is hidden while the panel is inactive, so the next activation finds a focus child
    // it may not restore and drops the link instead.
    child->setVisible(false);
    panel->setActive(true);
    EXPECT_EQ(panel->focusChild(), nullptr);
    // The child could not be activated at any point, so keeping it as focus child and dropping it
    // again both happen without events.
    EXPECT_TRUE(log.empty());
}

TEST_F(Activation, KeysGoDownTheFocusChain) {
    mvControl* top = makeAt(nullptr, 0, 0, 1, 1);
    mvControl* middle = makeAt(top, 0, 0, 1, 1);
    mvControl* bottom = makeAt(middle, 0, 0, 1, 1);
    // aside covers the same area as middle but is not in the focus chain. Its absence from the log
    // shows that keys follow the focus and not the position.
    mvControl* aside = makeAt(top, 0, 0, 1, 1);
    bottom->activateFromClick();
    for (auto [control, name] : {std::pair{top, "top"}, {middle, "middle"}, {bottom, "bottom"}, {aside, "aside"}})
        record(*control, name, KEY_EVENTS);

    top->keyDown(KEY_A);
    top->keyUp(KEY_A);
    // A parent's handlers run before its child's, and within one control the named event comes
    // before the general one.
    EXPECT_EQ(log, (std::vector<std::string>{"top:keyDown_A", "top:keyDown(A)", "middle:keyDown_A", "middle:keyDown(A)",
                                             "bottom:keyDown_A", "bottom:keyDown(A)", "top:keyUp_A", "middle:keyUp_A",
                                             "bottom:keyUp_A"}));
    EXPECT_FALSE(top->shortcutKey(KEY_A + 2));

    // Codes outside the table are named "Undefined".
    log.clear();
    record(*bottom, "bottom", {"keyDown_Undefined"});
    top->keyDown(500);
    // The log also holds the general keyDown events recorded earlier for all the controls, so the
    // test searches for the one entry instead of comparing the whole log.
    EXPECT_NE(std::find(log.begin(), log.end(), "bottom:keyDown_Undefined"), log.end());
}

TEST_F(Activation, CharactersReachTheEndOfTheChainAsBytes) {
    struct Typing : mvControl {
        using mvControl::mvControl;
        // Overriding charTyped at the end of the chain shows the code as it arrives there, after
        // the parent has passed it on.
        void charTyped(int32_t c) override { typed.push_back(c); }
        std::vector<int32_t> typed;
    };
    mvControl* top = makeAt(nullptr, 0, 0, 1, 1);
    Typing* field = makeAt<Typing>(top, 0, 0, 1, 1);
    field->activateFromClick();
    top->charTyped('x');
    // Only the low byte goes through: 0x1E9 arrives as 0xE9.
    top->charTyped(0x1E9);
    EXPECT_EQ(field->typed, (std::vector<int32_t>{'x', 0xE9}));
}

TEST_F(Activation, LeavingTheTreeClearsTheFocusChild) {
    mvControl* panel = makeAt(nullptr, 0, 0, 1, 1);
    mvControl* child = makeAt(panel, 0, 0, 1, 1);
    child->activateFromClick();
    EXPECT_EQ(panel->focusChild(), child);
    // A new owner takes the child out of the panel's children. The panel must drop its focus link
    // with it, or keys would still go to a control that is no longer below it.
    child->setOwner(video);
    EXPECT_EQ(panel->focusChild(), nullptr);

    mvControl* other = makeAt(panel, 0, 0, 1, 1);
    other->activateFromClick();
    // A deactivate handler that deletes the control does not break the deactivation.
    other->addEventHandler("deactivate", handler([other](const mvArgList&, mvVariant*) {
        // The control goes away while its own deactivation is still running, so the code after the
        // handler may not rely on it being a child or the focus child any more.
        other->deleteModule();
        return nullptr;
    }));
    panel->setActive(true);
    panel->setActive(false);
    EXPECT_EQ(panel->focusChild(), nullptr);
    EXPECT_TRUE(panel->children().empty());
}

TEST_F(Activation, HotStateCoversTheParentChain) {
    mvControl* panel = makeAt(nullptr, 0, 0, 1, 1);
    mvControl* button = makeAt(panel, 0, 0, 0.5f, 0.5f);
    button->setBackground(BLUE, true);
    button->setHotBackground(RED);
    button->mouseEnter();
    // Only the button is entered, yet the panel turns hot as well; leaving clears both again.
    EXPECT_TRUE(panel->hot && button->hot);
    EXPECT_EQ(button->backgroundData().vertices[0].color, RED);
    button->mouseLeave();
    EXPECT_FALSE(panel->hot || button->hot);
    EXPECT_EQ(button->backgroundData().vertices[0].color, BLUE);
    EXPECT_TRUE(panel->videoItems().empty()); // equal colours: no background work
}

TEST_F(Activation, LeftDragMovesTheTargetByThePointerMotion) {
    mvDesktop* desktop = makeAt<mvDesktop>(nullptr, 0, 0, 1, 0.75f);
    mvControl* window = makeAt(desktop, 0.2f, 0.2f, 0.4f, 0.3f);
    // The title lies at the window's top left corner, so on the desktop it covers 0.2 to 0.6
    // across and 0.2 to 0.25 down. The first motion puts the pointer at (0.3, 0.21), inside that
    // strip.
    mvControl* title = makeAt(window, 0, 0, 0.4f, 0.05f);
    set(*title, "dragTarget", makeVObject(window));

    desktop->mouseMove(0.3f, 0.21f);
    desktop->keyDown(KEY_MOUSE_RIGHT); // no drag
    desktop->mouseMove(0.1f, 0.1f);
    desktop->keyUp(KEY_MOUSE_RIGHT);
    EXPECT_FLOAT_EQ(window->left, 0.2f);

    // mouseMove takes a motion and not a place. This one takes back the 0.1 moved with the right
    // button down, so that the left press lands on the title again.
    desktop->mouseMove(-0.1f, -0.1f);
    desktop->keyDown(KEY_MOUSE_LEFT);
    EXPECT_TRUE(title->dragging);
    desktop->mouseMove(0.1f, 0.05f);
    desktop->mouseMove(0.05f, 0.05f);
    // The two motions add up: 0.2 + 0.1 + 0.05 = 0.35 across and 0.2 + 0.05 + 0.05 = 0.3 down. The
    // sums are rounded floats, hence the tolerance.
    EXPECT_NEAR(window->left, 0.35f, 1e-6);
    EXPECT_NEAR(window->top, 0.3f, 1e-6);
    // The title moves only as a child of the window: the drag changes the window's place, and the
    // layout carries that over to the title.
    EXPECT_NEAR(title->absLeft, 0.35f, 1e-6);
    desktop->keyUp(KEY_MOUSE_LEFT);
    EXPECT_FALSE(title->dragging);
    desktop->mouseMove(0.1f, 0);
    EXPECT_NEAR(window->left, 0.35f, 1e-6);
}

TEST_F(Activation, APlainControlAsInputTargetGetsKeysOnly) {
    mvControl* top = makeAt(nullptr, 0, 0, 1, 1);
    mvControl* child = makeAt(top, 0, 0, 1, 1);
    child->activateFromClick();
    record(*top, "top", {"keyDown_MouseLeft", "mouseDown_MouseLeft"});
    record(*child, "child", {"keyDown_MouseLeft", "mouseDown_MouseLeft"});
    // Input goes straight to a plain control here, with no desktop in between. The key still runs
    // down the focus chain, but no hit test turns it into a mouseDown, and the motion makes
    // nothing hot.
    mvInputObject* input = top;
    input->mouseMove(0.1f, 0.1f);
    input->keyDown(KEY_MOUSE_LEFT);
    EXPECT_EQ(log, (std::vector<std::string>{"top:keyDown_MouseLeft", "child:keyDown_MouseLeft"}));
    EXPECT_FALSE(child->hot);
}

} // namespace
