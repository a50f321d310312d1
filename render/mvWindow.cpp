// The application window base: script members, the choice of the input target and the routing
// of input to it.
#include "render/mvWindow.h"

#include <algorithm>

#include "render/mvVideo.h"
#include "script/mvHandleRegistry.h"
#include "script/mvValueFactory.h"

// ---- Script members ----

const mvMembers<mvWindow>& mvWindow::members() {
    using M = mvMember<mvWindow>;
    static const mvMembers<mvWindow> table(&mvModule::members(), {
        M::get("fps", [](mvWindow& w) { return makeVFloatPtr(&w.fps, &w); }),
        M::get("avgFps", [](mvWindow& w) { return makeVFloatPtr(&w.avgFps, &w); }),
        M::get("frameTime", [](mvWindow& w) { return makeVFloatPtr(&w.frameTime, &w); }),
        M::property("width", [](mvWindow& w) { return makeVIntPtr(&w.width, &w); },
                    [](mvWindow& w, mvVariant* v) { w.setWidth(v->toInt()); }),
        M::property("height", [](mvWindow& w) { return makeVIntPtr(&w.height, &w); },
                    [](mvWindow& w, mvVariant* v) { w.setHeight(v->toInt()); }),
        M::property("title", [](mvWindow& w) { return makeVStringPtr(&w.title, &w); },
                    [](mvWindow& w, mvVariant* v) { w.setTitle(v->toText()); }),
        M::get("mode", [](mvWindow& w) { return makeVStringPtr(&w.mode, &w); }),
        M::get("version", [](mvWindow& w) { return makeVStringPtr(&w.version, &w); }),
        M::get("video", [](mvWindow& w) { return makeVObject(w.videoDevice()); }),
        M::property("inputTarget", [](mvWindow& w) { return makeVObject(dynamic_cast<mvModule*>(w.inputTarget())); },
                    [](mvWindow& w, mvVariant* v) { w.selectInputTarget(objectFromValueAs<mvInputObject>(v)); }),
        M::method("addInputTarget", 1, [](mvWindow& w, const mvArgList& args) -> mvVariant* {
            // Priority 0 is the lowest that the automatic choice still accepts.
            w.addInputTarget(objectFromValueAs<mvInputObject>(args[0]), 0);
            return nullptr;
        }),
        M::method("addInputTarget", 2, [](mvWindow& w, const mvArgList& args) -> mvVariant* {
            // The priority first: converting it may run script code, and the target is looked
            // up right before use.
            const int32_t priority = args[1]->toInt();
            w.addInputTarget(objectFromValueAs<mvInputObject>(args[0]), priority);
            return nullptr;
        }),
        M::method("removeInputTarget", 1, [](mvWindow& w, const mvArgList& args) -> mvVariant* {
            w.removeInputTarget(objectFromValueAs<mvInputObject>(args[0]));
            return nullptr;
        }),
        M::property("waitMessages", [](mvWindow& w) { return makeVBool(w.waitMessages != 0); },
                    [](mvWindow& w, mvVariant* v) { w.setWaitMessages(v->toBool()); }),
        M::property("mouseCapture", [](mvWindow& w) { return makeVBool(w.mouseCapture != 0); },
                    [](mvWindow& w, mvVariant* v) { w.setMouseCapture(v->toBool()); }),
        M::get("update", [](mvWindow& w) -> mvVariant* {
            // Reading the member is what triggers the redraw; it yields no value.
            w.redraw();
            return nullptr;
        }),
        M::property("background", [](mvWindow& w) { return makeVInt(static_cast<int32_t>(w.background.toU32())); },
                    [](mvWindow& w, mvVariant* v) { w.background = mvColor(static_cast<uint32_t>(v->toInt())); }),
        M::setter("key", [](mvWindow& w, mvVariant* v) { w.key = v->toInt(); }),
    });
    return table;
}

const mvEventTable& mvWindow::declaredEvents() {
    static const mvEventTable table(&mvModule::declaredEvents(), {
        {"keyDown_<key>", "", "on the first press of a key (not on auto-repeat), before the input target hears of it; see the key names."},
        {"keyUp_<key>", "", "when the key is let go."},
    });
    return table;
}

// ---- Window state ----

mvWindow::mvWindow(mvModule* owner) : mvModule(owner) {}

void mvWindow::setVideoDevice(mvVideo* device) {
    m_videoDevice = mvWeak<mvVideo>(device);
}

mvVideo* mvWindow::videoDevice() const {
    return m_videoDevice.get();
}

void mvWindow::redraw() {}

void mvWindow::setWidth(int32_t newWidth) {
    width = newWidth;
}

void mvWindow::setHeight(int32_t newHeight) {
    height = newHeight;
}

void mvWindow::setSize(int32_t newWidth, int32_t newHeight) {
    width = newWidth;
    height = newHeight;
}

void mvWindow::setTitle(const std::string& newTitle) {
    title = newTitle;
}

// A null candidate asks for the automatic choice from the list. Any other candidate wins whatever
// the priorities and need not be listed, but only until the next automatic choice, which each add
// or remove triggers.
void mvWindow::selectInputTarget(mvInputObject* candidate) {
    // Entries of deleted targets would act as null targets with their priority: drop them, and
    // those whose destroy a handler began (held, but gone from the tree).
    std::erase_if(m_inputTargets, [](const InputTargetEntry& entry) {
        const auto* module = dynamic_cast<const mvModule*>(entry.target.get());
        return entry.target.isDead() || (module && module->isDestroyed());
    });
    mvInputObject* choice = candidate;
    if (choice == nullptr) {
        // Starting at 0 keeps negative priorities out, and >= lets the later of equals win: with
        // 0, 5, 5, -1 the third entry is chosen. With no match the choice stays null and nothing
        // has the focus.
        int32_t best = 0;
        for (const InputTargetEntry& entry : m_inputTargets) {
            if (entry.priority >= best) {
                best = entry.priority;
                choice = entry.target.get();
            }
        }
    }
    mvInputObject* previous = m_inputTarget.get();
    if (choice == previous) return;
    // The setFocus calls may run handlers that destroy the window or either target, so all three
    // are held until the function returns.
    const mvHeldModule self(this);
    const mvHeldInputTarget heldPrevious(previous);
    const mvHeldInputTarget heldChoice(choice);
    // Numbers this change of target. If a handler of setFocus(false) makes another change, the
    // counter moves on, say from 7 to 8, and this outer call stops below instead of overwriting
    // the newer choice.
    const uint32_t selection = ++m_selections;
    if (previous) previous->setFocus(false);
    if (isDestroyed() || m_selections != selection) return;
    if (heldChoice.destroyed()) {
        // The previous target has already lost the focus. Clearing it first lets the new choice
        // fall on it again and count as a change, so that it gets setFocus(true) back.
        m_inputTarget.reset();
        selectInputTarget(nullptr);
        return;
    }
    // Stored before the focus call, so that a handler already sees the new target.
    m_inputTarget = mvWeak<mvInputObject>(choice);
    if (choice) choice->setFocus(true);
}

void mvWindow::addInputTarget(mvInputObject* target, int32_t priority) {
    // Duplicates are not filtered: a target added twice has two entries, each with its own
    // priority.
    m_inputTargets.push_back({priority, mvWeak<mvInputObject>(target)});
    selectInputTarget(nullptr);
}

void mvWindow::removeInputTarget(mvInputObject* target) {
    // Searching from the back removes the latest entry of a target added more than once; earlier
    // ones stay.
    const auto last = std::find_if(m_inputTargets.rbegin(), m_inputTargets.rend(),
                                   [target](const InputTargetEntry& entry) { return entry.target.get() == target; });
    if (last != m_inputTargets.rend()) {
        // The base of a reverse iterator lies one past its element, hence the step. For A, B, A
        // the match is the last A, and next(last).base() points at index 2.
        m_inputTargets.erase(std::next(last).base());
    }
    selectInputTarget(nullptr);
}

void mvWindow::setWaitMessages(bool wait) {
    waitMessages = wait ? 1 : 0;
}

void mvWindow::setMouseCapture(bool capture) {
    mouseCapture = capture ? 1 : 0;
}

// ---- Input ----

void mvWindow::beginInputFrame() {
    // Keys and characters go to this target until the next call, even if a handler selects another
    // meanwhile. The copy is a weak handle, so a deleted target reads as null.
    m_frameInputTarget = m_inputTarget;
}

void mvWindow::fireWithoutArgs(const std::string& name) {
    if (mvVariant* result = fireEvent(name, &mvNoArgs)) result->release();
}

// The caller holds the window (the message dispatch, a member call); each target is held for
// its call.
void mvWindow::handleKeyDown(mvKeyCode code, bool repeat) {
    // Set before the event, because handlers may write "key": the target below receives the field,
    // not the code passed in.
    key = code;
    if (!repeat) fireWithoutArgs("keyDown_" + getKeyName(code));
    if (isDestroyed()) return;
    if (mvInputObject* target = m_frameInputTarget.get()) {
        const mvHeldInputTarget held(target);
        target->keyDown(key);
    }
}

void mvWindow::handleKeyUp(mvKeyCode code) {
    key = code;
    fireWithoutArgs("keyUp_" + getKeyName(code));
    // A handler may have destroyed the window; the target then hears nothing.
    if (isDestroyed()) return;
    if (mvInputObject* target = m_frameInputTarget.get()) {
        const mvHeldInputTarget held(target);
        target->keyUp(key);
    }
}

void mvWindow::handleChar(int32_t character) {
    if (mvInputObject* target = m_frameInputTarget.get()) {
        const mvHeldInputTarget held(target);
        target->charTyped(character);
    }
}

// Turns wheel movement into key presses, one per full notch, and carries the fraction over: three
// calls of 0.4 give one press and leave about 0.2.
void mvWindow::handleWheel(mvKeyCode code, float notches) {
    // The sum stays within one notch either way, so a turn only completes notches of its own
    // direction.
    m_wheelSteps += notches;
    // Multiplying by the sign lets one test serve both directions: a sum of -2.3 gives two presses
    // and leaves -0.3.
    const float step = notches > 0 ? 1.0f : -1.0f;
    while (m_wheelSteps * step >= 1 && !isDestroyed()) {
        // Taken off before the press, so a handler that causes another wheel call does not count
        // this notch twice.
        m_wheelSteps -= step;
        handleKeyDown(code, false);
    }
}

void mvWindow::handleMouseMove(int32_t dx, int32_t dy) {
    // Takes the current target, not the one fixed for the frame.
    mvInputObject* target = inputTarget();
    if (target && width > 0) {
        const mvHeldInputTarget held(target);
        // Both axes are divided by the width, so equal distances give equal values: at width 800 a
        // move of (80, 40) becomes (0.1, 0.05).
        target->mouseMove(float(dx) / float(width), float(dy) / float(width));
    }
}
