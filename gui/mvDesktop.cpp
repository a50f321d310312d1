// The desktop: the window's input turned into hover, capture, clicks, shortcuts and key events.
#include "gui/mvDesktop.h"

#include "render/mvVideo.h"
#include "render/mvViewport.h"
#include "script/mvValueFactory.h"

namespace {

bool isMouseButton(int32_t key) {
    return key >= KEY_MOUSE_LEFT && key <= KEY_MOUSE_RIGHT;
}

bool isModifier(int32_t key) {
    return key == KEY_CONTROL || key == KEY_ALT;
}

// NaN-safe: a value that is not within 0..limit ends at the nearer bound (NaN at limit).
float clampToRange(float value, float limit) {
    if (!(value <= limit)) value = limit;
    if (!(value >= 0)) value = 0;
    return value;
}

} // namespace

mvDesktop::mvDesktop(mvModule* owner) : mvControl(owner) {}

const mvMembers<mvDesktop>& mvDesktop::members() {
    using M = mvMember<mvDesktop>;
    static const mvMembers<mvDesktop> table(&mvControl::members(), {
        // Only a control can follow the pointer; anything else leaves no cursor.
        M::property("mouse", [](mvDesktop& d) { return makeVObject(d.mouseControl()); },
                    [](mvDesktop& d, mvVariant* v) { d.setMouseControl(objectFromValueAs<mvControl>(v)); }),
    });
    return table;
}

void mvDesktop::setMouseControl(mvControl* control) {
    m_mouseControl = mvWeak<mvControl>(control);
    if (!control) return;
    control->clickThrough = true;
    mouseX = control->left;
    mouseY = control->top;
}

bool mvDesktop::update(float dt) {
    coverViewport();
    return mvControl::update(dt);
}

void mvDesktop::setRect(float newLeft, float newTop, float newWidth, float newHeight) {
    m_sizeSet = 1;
    mvControl::setRect(newLeft, newTop, newWidth, newHeight);
}

void mvDesktop::setSize(float newWidth, float newHeight) {
    m_sizeSet = 1;
    mvControl::setSize(newWidth, newHeight);
}

void mvDesktop::coverViewport() {
    const mvVideo* device = video();
    if (m_sizeSet || !device) return;
    for (const mvViewPort* viewport : device->viewports()) {
        if (!viewport->is2D || !(viewport->width > 0) || !(viewport->height > 0)) continue;
        if (!isWithin(viewport->module())) continue;
        const float coverHeight = viewport->height / viewport->width;
        if (width != 1 || height != coverHeight) mvControl::setSize(1, coverHeight);
        return;
    }
}

void mvDesktop::childrenChanged() {
    // Ends: moveToLast does nothing (and calls nothing) once the cursor is last.
    if (mvControl* cursor = mouseControl()) cursor->moveToLast();
}

void mvDesktop::destroy() {
    m_mouseControl.reset();
    mvControl::destroy();
}

void mvDesktop::changeHover(mvControl* control) {
    mvControl* previous = hoverControl();
    if (previous == control) return;
    if (previous) {
        const mvHeldModule held(previous);
        previous->mouseLeave();
    }
    m_hoverControl = mvWeak<mvControl>(control);
    if (control) {
        const mvHeldModule held(control);
        control->mouseEnter();
    }
}

void mvDesktop::mouseMove(float dx, float dy) {
    const mvHeldModule self(this);
    coverViewport();
    mouseX = clampToRange(mouseX + dx, width);
    mouseY = clampToRange(mouseY + dy, height);
    if (mvControl* cursor = mouseControl()) {
        const mvHeldModule held(cursor);
        cursor->setPosition(mouseX, mouseY);
    }
    if (mvControl* pressed = pressedControl()) {
        const mvHeldModule held(pressed);
        pressed->mouseMove(localX(pressed), localY(pressed));
        return;
    }
    mvControl* hit = hitTest(mouseX, mouseY);
    changeHover(hit);
    // The hover change may have run handlers that removed the control.
    if (hit && m_hoverControl.get() == hit) {
        const mvHeldModule held(hit);
        hit->mouseMove(localX(hit), localY(hit));
    }
}

void mvDesktop::keyDown(int32_t key) {
    const mvHeldModule self(this);
    if (!isMouseButton(key)) {
        if (isModifier(key)) {
            modifierDown = true;
        } else if (modifierDown && shortcutKey(key)) {
            return;
        }
    } else {
        pressedKey = key;
        m_pressedControl = mvWeak<mvControl>(hitTest(mouseX, mouseY));
        changeHover(pressedControl());
        if (mvControl* pressed = pressedControl()) {
            const mvHeldModule held(pressed);
            pressed->activateFromClick();
            // The activation's handlers may have taken it out of the tree.
            if (m_pressedControl.get() == pressed) pressed->mouseDown(localX(pressed), localY(pressed), key);
        }
        // Their handlers may have deleted this desktop too: it passes no key on then.
        if (isDestroyed()) return;
    }
    mvControl::keyDown(key);
}

void mvDesktop::keyUp(int32_t key) {
    const mvHeldModule self(this);
    if (isMouseButton(key)) {
        if (mvControl* pressed = pressedControl()) {
            if (key == pressedKey) m_pressedControl.reset();
            const mvHeldModule held(pressed);
            pressed->mouseUp(localX(pressed), localY(pressed), key);
        }
        if (isDestroyed()) return;
        if (key == pressedKey) changeHover(hitTest(mouseX, mouseY));
    } else if (isModifier(key)) {
        modifierDown = false;
    }
    mvControl::keyUp(key);
}

void mvDesktop::setFocus(bool focused) {
    const mvHeldModule self(this);
    // A modifier released while another target had the keys never reached this one.
    modifierDown = false;
    if (focused) {
        mouseMove(0, 0);
        return;
    }
    if (mvControl* pressed = pressedControl()) {
        m_pressedControl.reset();
        const mvHeldModule held(pressed);
        pressed->mouseUp(localX(pressed), localY(pressed), pressedKey);
    }
    if (mvControl* hover = hoverControl()) {
        m_hoverControl.reset();
        const mvHeldModule held(hover);
        hover->mouseLeave();
    }
}

void mvDesktop::childRemoved(mvControl* control) {
    // A control that leaves takes its descendants along: none of them may stay remembered.
    for (mvWeak<mvControl>* remembered : {&m_hoverControl, &m_pressedControl, &m_mouseControl}) {
        const mvControl* kept = remembered->get();
        if (kept && kept->isWithin(control)) remembered->reset();
    }
}
