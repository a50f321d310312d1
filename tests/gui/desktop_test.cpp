// The desktop: pointer, cursor control, hover, capture, shortcuts, focus changes and removals.
#include <gtest/gtest.h>

#include "render/mvWindow.h"
#include "script/mvVObject.h"

#include "gui/guiTesting.h"

namespace {

// Drives a desktop through relative pointer moves, key presses and focus changes, then compares
// what reached its controls with an expected list. Probe controls and recorded event handlers
// write into one shared log, so a single comparison covers both the receiver and the order of the
// calls. Steps build on the pointer position and pressed keys left by earlier ones. The log is
// cleared before a step whose calls are compared, which keeps set-up calls out of the result.
const std::vector<std::string> POINTER_EVENTS = {"mouseDown_MouseLeft", "mouseUp_MouseLeft", "keyDown_C"};

// Logs the desktop's calls into it as "<name>:<call>".
class ProbeControl : public mvControl {
public:
    ProbeControl(mvModule* owner) : mvControl(owner) {}
    void mouseEnter() override {
        // The entry is written before the base class runs, so the log keeps the order of the
        // desktop's calls even if the base call causes further ones.
        entries->push_back(name + ":enter");
        mvControl::mouseEnter();
    }
    void mouseLeave() override {
        entries->push_back(name + ":leave");
        mvControl::mouseLeave();
    }
    void mouseMove(float x, float y) override {
        entries->push_back(name + ":move");
        mvControl::mouseMove(x, y);
    }
    void mouseUp(float x, float y, int32_t key) override {
        entries->push_back(name + ":up");
        mvControl::mouseUp(x, y, key);
    }
    // With the flag set, only KEY_A + 2 is accepted, the key whose event is keyDown_C; otherwise
    // the base class decides.
    bool shortcutKey(int32_t key) override { return handlesShortcuts ? key == KEY_A + 2 : mvControl::shortcutKey(key); }

    std::string name;
    // Not owned, and used without a null check: it must be set before the pointer or a button
    // release reaches the control.
    std::vector<std::string>* entries = nullptr;
    bool handlesShortcuts = false;
};

class Desktop : public GuiTest {
protected:
    // No owner, so the tests send input to the desktop directly. Its x range is 0 to 1 and its y
    // range 0 to 0.75.
    Desktop() { desktop = makeAt<mvDesktop>(nullptr, 0, 0, 1, 0.75f); }

    ProbeControl* probe(mvModule* owner, const std::string& name, float left, float top, float width, float height) {
        ProbeControl* control = makeAt<ProbeControl>(owner, left, top, width, height);
        control->name = name;
        control->entries = &log;
        return control;
    }

    mvDesktop* desktop;
};

TEST_F(Desktop, PointerStaysInsideTheDesktop) {
    struct Case {
        float dx, dy, x, y;
    };
    // The order matters, since each move starts from the clamped result of the last. After {2, 2}
    // the pointer is at (1, 0.75), {-3, -1} takes it to (0, 0), and the last move gives (0.25,
    // 0.5); adding up the raw moves would leave x at -0.25 and so clamp it to 0.
    const Case cases[] = {{0.5f, 0.25f, 0.5f, 0.25f}, {2, 2, 1, 0.75f}, {-3, -1, 0, 0}, {0.25f, 0.5f, 0.25f, 0.5f}};
    for (const Case& c : cases) {
        desktop->mouseMove(c.dx, c.dy);
        EXPECT_FLOAT_EQ(desktop->mouseX, c.x);
        EXPECT_FLOAT_EQ(desktop->mouseY, c.y);
    }
}

TEST_F(Desktop, CaptureKeepsThePressedControlUntilItsButtonGoesUp) {
    ProbeControl* button = probe(desktop, "button", 0.1f, 0.1f, 0.2f, 0.1f);
    ProbeControl* other = probe(desktop, "other", 0.5f, 0.1f, 0.2f, 0.1f);
    desktop->mouseMove(0.15f, 0.15f);
    desktop->keyDown(KEY_MOUSE_LEFT);
    EXPECT_EQ(desktop->pressedControl(), button);
    log.clear();

    // The pointer goes from x 0.15 to 0.55, inside the other control's 0.5 to 0.7. The capture
    // still sends the move to the button, with no leave for it and no enter for the other.
    desktop->mouseMove(0.4f, 0); // over the other control
    EXPECT_EQ(log, (std::vector<std::string>{"button:move"}));
    EXPECT_EQ(desktop->hoverControl(), button);
    EXPECT_TRUE(button->hot);

    // The second button takes the capture over; the first one's release only sends mouseUp.
    desktop->keyDown(KEY_MOUSE_RIGHT);
    EXPECT_EQ(desktop->pressedControl(), other);
    log.clear();
    desktop->keyUp(KEY_MOUSE_LEFT);
    // The release goes to the control that holds the capture now, not to the one the left button
    // was pressed on.
    EXPECT_EQ(log, (std::vector<std::string>{"other:up"}));
    EXPECT_EQ(desktop->pressedControl(), other);

    log.clear();
    desktop->keyUp(KEY_MOUSE_RIGHT);
    EXPECT_EQ(desktop->pressedControl(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"other:up"}));
}

TEST_F(Desktop, ReleaseMovesTheHoverToTheControlUnderThePointer) {
    ProbeControl* button = probe(desktop, "button", 0.1f, 0.1f, 0.2f, 0.1f);
    probe(desktop, "other", 0.5f, 0.1f, 0.2f, 0.1f);
    desktop->mouseMove(0.15f, 0.15f);
    desktop->keyDown(KEY_MOUSE_LEFT);
    desktop->mouseMove(0.4f, 0);
    log.clear();
    desktop->keyUp(KEY_MOUSE_LEFT);
    // The release alone settles the hover, without another move. The old control gets its mouseUp
    // before it is left, and only then is the new one entered.
    EXPECT_EQ(log, (std::vector<std::string>{"button:up", "button:leave", "other:enter"}));
    EXPECT_FALSE(button->hot);
}

TEST_F(Desktop, APressOverEmptySpacePressesNothingButStillSendsTheKey) {
    ProbeControl* button = probe(desktop, "button", 0.1f, 0.1f, 0.2f, 0.1f);
    // Activated before the handlers are recorded, so the button is the active control that
    // receives keys although the pointer will be elsewhere.
    button->activateFromClick();
    record(*desktop, "desktop", {"keyDown_MouseLeft", "keyDown", "activate"});
    record(*button, "button", {"keyDown_MouseLeft", "keyDown", "mouseDown_MouseLeft", "activate"});
    log.clear();
    desktop->mouseMove(0.9f, 0.7f);
    desktop->keyDown(KEY_MOUSE_LEFT);
    EXPECT_EQ(desktop->pressedControl(), nullptr);
    // The desktop hears the key before the active control, and each gets the event named after the
    // key before the general one. The button's mouseDown_MouseLeft and activate are recorded too,
    // so their absence shows that nothing was pressed.
    EXPECT_EQ(log, (std::vector<std::string>{"desktop:keyDown_MouseLeft", "desktop:keyDown(MouseLeft)",
                                             "button:keyDown_MouseLeft", "button:keyDown(MouseLeft)"}));
}

TEST_F(Desktop, ControlKeysBecomeShortcutsWhenAControlHandlesThem) {
    ProbeControl* field = probe(desktop, "field", 0.1f, 0.1f, 0.2f, 0.1f);
    field->activateFromClick();
    record(*desktop, "desktop", {"keyDown_C"});
    record(*field, "field", {"keyDown_C"});
    const int32_t keyC = KEY_A + 2;

    // No control handles it: a plain key press.
    desktop->keyDown(KEY_CONTROL);
    log.clear();
    desktop->keyDown(keyC);
    EXPECT_EQ(log, (std::vector<std::string>{"desktop:keyDown_C", "field:keyDown_C"}));

    field->handlesShortcuts = true;
    log.clear();
    desktop->keyDown(keyC);
    // A handled shortcut uses up the key: neither the desktop nor the active control gets its
    // keyDown event.
    EXPECT_TRUE(log.empty());

    // Without the modifier the key is plain again.
    desktop->keyUp(KEY_CONTROL);
    desktop->keyDown(keyC);
    EXPECT_EQ(log, (std::vector<std::string>{"desktop:keyDown_C", "field:keyDown_C"}));
}

TEST_F(Desktop, ReleasingEitherModifierClearsIt) {
    desktop->keyDown(KEY_CONTROL);
    desktop->keyDown(KEY_ALT);
    EXPECT_TRUE(desktop->modifierDown);
    desktop->keyUp(KEY_ALT);
    // Control is still held here. Both keys share one flag rather than a count, so letting go of
    // either clears it.
    EXPECT_FALSE(desktop->modifierDown);
}

TEST_F(Desktop, TheCursorFollowsThePointerAndStaysOnTop) {
    mvControl* cursor = makeAt(desktop, 0.5f, 0.25f, 0.02f, 0.02f);
    ProbeControl* button = probe(desktop, "button", 0.4f, 0.2f, 0.2f, 0.2f);
    set(*desktop, "mouse", makeVObject(cursor));
    EXPECT_TRUE(cursor->clickThrough);
    // Choosing a cursor moves the pointer to the cursor's position, not the cursor to the pointer,
    // which was at (0, 0).
    EXPECT_FLOAT_EQ(desktop->mouseX, 0.5f);
    EXPECT_FLOAT_EQ(desktop->mouseY, 0.25f);
    ValueRef read(desktop->callMethod("mouse", nullptr, mvNoArgs));
    EXPECT_EQ(objectFromValue(read.get()), cursor);

    // Adding a control or activating one keeps the cursor last.
    mvControl* late = makeAt(desktop, 0, 0, 0.1f, 0.1f);
    EXPECT_EQ(desktop->children().back(), cursor);
    desktop->mouseMove(0.01f, 0.01f);
    EXPECT_FLOAT_EQ(cursor->left, 0.51f);
    EXPECT_FLOAT_EQ(cursor->top, 0.26f);
    desktop->keyDown(KEY_MOUSE_LEFT);
    // At (0.51, 0.26) the pointer is over both the cursor and the button. The press reaches the
    // button because the cursor is clickThrough, even though it is the last child.
    EXPECT_EQ(desktop->pressedControl(), button);
    EXPECT_EQ(desktop->hoverControl(), button);
    EXPECT_EQ(desktop->children().back(), cursor);
    late->activateFromClick();
    EXPECT_EQ(desktop->children().back(), cursor);

    // Only controls can be the cursor.
    set(*desktop, "mouse", makeVObject(video));
    // A value that is not a control clears the previous cursor instead of leaving it in place.
    EXPECT_EQ(desktop->mouseControl(), nullptr);
}

TEST_F(Desktop, LosingTheFocusEndsCaptureAndHover) {
    ProbeControl* button = probe(desktop, "button", 0.1f, 0.1f, 0.2f, 0.1f);
    desktop->mouseMove(0.15f, 0.15f);
    desktop->keyDown(KEY_MOUSE_LEFT);
    log.clear();

    // The window telling its targets, as it does when another one is chosen.
    auto* window = new mvWindow(&root);
    window->attachToOwner();
    window->addInputTarget(desktop, 1);
    log.clear();
    window->removeInputTarget(desktop);
    // The pointer is still over the button, yet losing the focus releases and leaves it, in that
    // order, without any key going up.
    EXPECT_EQ(log, (std::vector<std::string>{"button:up", "button:leave"}));
    EXPECT_EQ(desktop->pressedControl(), nullptr);
    EXPECT_EQ(desktop->hoverControl(), nullptr);
    EXPECT_FALSE(button->hot);

    // Gaining it settles the hover where the pointer is.
    log.clear();
    desktop->setFocus(true);
    // The pointer has not moved since (0.15, 0.15); gaining the focus is enough to send both
    // calls.
    EXPECT_EQ(log, (std::vector<std::string>{"button:enter", "button:move"}));
}

TEST_F(Desktop, ControlsThatLeaveAreForgotten) {
    // The panel starts at the origin, so the button covers the same area whether measured from the
    // panel or from the desktop.
    mvControl* panel = makeAt(desktop, 0, 0, 0.5f, 0.5f);
    ProbeControl* button = probe(panel, "button", 0.1f, 0.1f, 0.2f, 0.1f);
    desktop->mouseMove(0.15f, 0.15f);
    EXPECT_EQ(desktop->hoverControl(), button);
    desktop->keyDown(KEY_MOUSE_LEFT);

    // Moving the panel elsewhere takes the hovered and pressed button out of the desktop.
    panel->setOwner(video);
    EXPECT_EQ(desktop->hoverControl(), nullptr);
    EXPECT_EQ(desktop->pressedControl(), nullptr);

    ProbeControl* other = probe(desktop, "other", 0.1f, 0.1f, 0.2f, 0.1f);
    // A move by zero keeps the pointer at (0.15, 0.15) but makes the desktop look again for the
    // control beneath it.
    desktop->mouseMove(0, 0);
    EXPECT_EQ(desktop->hoverControl(), other);
    other->destroyAndRelease();
    EXPECT_EQ(desktop->hoverControl(), nullptr);
    // Looks for the hover again at the same spot, which must not bring back the deleted control.
    desktop->mouseMove(0, 0);
    EXPECT_EQ(desktop->hoverControl(), nullptr);

    // A cursor outside the desktop's tree is forgotten when it is deleted.
    mvControl* cursor = makeAt(nullptr, 0, 0, 0.01f, 0.01f);
    desktop->setMouseControl(cursor);
    cursor->destroyAndRelease();
    // A move also shifts the cursor control, so this would touch the deleted one if the desktop
    // still held it.
    desktop->mouseMove(0.1f, 0.1f);
    EXPECT_EQ(desktop->mouseControl(), nullptr);
}

TEST_F(Desktop, HandlersThatDeleteThePressedControlStopTheClick) {
    mvControl* button = makeAt(desktop, 0.1f, 0.1f, 0.2f, 0.1f);
    record(*button, "button", POINTER_EVENTS);
    // The handler deletes the very control the desktop is in the middle of pressing, so the
    // desktop must notice that before it goes on.
    button->addEventHandler("activate", handler([button](const mvArgList&, mvVariant*) {
        button->deleteModule();
        return nullptr;
    }));
    desktop->mouseMove(0.15f, 0.15f);
    desktop->keyDown(KEY_MOUSE_LEFT);
    // Activation comes before the mouse event in a press. With the button gone by then,
    // mouseDown_MouseLeft is not sent, and no capture is left for the later release.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(desktop->pressedControl(), nullptr);
    desktop->keyUp(KEY_MOUSE_LEFT);
    EXPECT_TRUE(desktop->children().empty());
}

} // namespace
