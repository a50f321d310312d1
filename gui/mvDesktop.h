// mvDesktop: the root control of a 2D user interface and the window's input target. It keeps
// its own pointer inside its rectangle, moves a cursor control with it, tracks the control
// under the pointer, gives a pressed mouse button to the control under it until the button is
// released, and turns keys held with Control or Alt into shortcut requests. Until a script sets
// its size it covers the 2D viewport that draws it.
#pragma once

#include "gui/mvControl.h"

class mvDesktop : public mvControl {
public:
    explicit mvDesktop(mvModule* owner);
    const char* className() const override { return "mvDesktop"; }

    static const mvMembers<mvDesktop>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    // Covers the viewport (while the size was never set), then the control's update.
    bool update(float dt) override;
    // A size set by the script stays: the desktop no longer follows its viewport.
    void setRect(float left, float top, float width, float height) override;
    void setSize(float width, float height) override;
    // Keeps the cursor control the last child, drawn above the others.
    void childrenChanged() override;
    void destroy() override;

    // From the window: pointer motion in units of the window width.
    void mouseMove(float dx, float dy) override;
    void keyDown(int32_t key) override;
    void keyUp(int32_t key) override;
    // Forgets the control (and whatever lies inside it) as hover, capture or cursor.
    void childRemoved(mvControl* control) override;
    // Either way forgets a held Control or Alt. Gained: settles the hover; lost: ends the
    // capture and the hover.
    void setFocus(bool focused) override;
    virtual void setMouseControl(mvControl* control);

    mvControl* mouseControl() const { return m_mouseControl.get(); }
    mvControl* pressedControl() const { return m_pressedControl.get(); }
    mvControl* hoverControl() const { return m_hoverControl.get(); }

    float mouseX = 0, mouseY = 0;
    int32_t pressedKey = 0;
    uint8_t modifierDown = 0;

private:
    // Until setRect or setSize: the size of the first 2D viewport of the device whose module is
    // this desktop or a module above it, in viewport widths (1 x height / width).
    void coverViewport();
    // The old hover control leaves, the new one enters, when they differ.
    void changeHover(mvControl* control);
    // The pointer relative to control's top-left corner.
    float localX(const mvControl* control) const { return mouseX - control->absLeft; }
    float localY(const mvControl* control) const { return mouseY - control->absTop; }

    mvWeak<mvControl> m_mouseControl;
    mvWeak<mvControl> m_pressedControl;
    mvWeak<mvControl> m_hoverControl;
    uint8_t m_sizeSet = 0;
};
