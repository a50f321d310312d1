// mvWindow: the module that stands for the application window: title, size, background,
// frame-rate figures, the mode and version texts, the message-pump switches, and the input
// targets among which it picks the one that receives keyboard and mouse input, and the routing
// of that input (key events, then the target). It knows no operating system or GL;
// mvWindow_OGL fills that in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mvColor.h"
#include "core/mvInput.h"
#include "engine/mvModule.h"
#include "script/mvWeak.h"

class mvVideo;

// Holds the module behind an input target (nothing for null) for a scope: the target's handlers
// may delete it, the window or anything else while the window calls it.
class mvHeldInputTarget {
public:
    explicit mvHeldInputTarget(mvInputObject* target)
        : m_module(dynamic_cast<mvModule*>(target)), m_held(m_module) {}
    // A handler destroyed the target meanwhile.
    bool destroyed() const { return m_module && m_module->isDestroyed(); }

private:
    mvModule* m_module;
    mvHeldModule m_held;
};

class mvWindow : public mvModule {
public:
    struct InputTargetEntry {
        int32_t priority;
        mvWeak<mvInputObject> target;  // by handle: a deleted target reads as null
    };

    explicit mvWindow(mvModule* owner);

    const char* className() const override { return "mvWindow"; }
    static const mvMembers<mvWindow>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // Draws one frame outside the frame loop; nothing here.
    virtual void redraw();
    virtual void setWidth(int32_t width);
    virtual void setHeight(int32_t height);
    virtual void setSize(int32_t width, int32_t height);
    virtual void setTitle(const std::string& title);
    // A null candidate chooses the listed entry of highest priority (a later entry wins a tie,
    // negative priorities are never chosen). setFocus(false) goes to the old target and
    // setFocus(true) to the new one, only when the target changes. The old target's handlers
    // may choose again (theirs stands), delete the window (nothing more happens) or delete the
    // choice (the choice is made again among the listed targets).
    virtual void selectInputTarget(mvInputObject* candidate);
    // Appends the entry (null targets and duplicates too), then chooses again.
    virtual void addInputTarget(mvInputObject* target, int32_t priority);
    // Erases the last entry of target (none when not listed), then chooses again.
    virtual void removeInputTarget(mvInputObject* target);
    virtual void setWaitMessages(bool wait);
    virtual void setMouseCapture(bool capture);

    // Input decoded by the window procedure. A press or release sets "key", fires "keyDown_" or
    // "keyUp_" and the key's name (not for an auto-repeat) and hands "key", which a handler may
    // have rewritten, to the frame's input target; typed characters go to that target too.
    void handleKeyDown(mvKeyCode code, bool repeat);
    void handleKeyUp(mvKeyCode code);
    void handleChar(int32_t character);
    // A wheel turn in notches (positive away from the user); turns add up, and each whole notch
    // is a press of code, the step key of the turn's direction.
    void handleWheel(mvKeyCode code, float notches);
    // Captured mouse motion in pixels, handed over the width to the current input target.
    void handleMouseMove(int32_t dx, int32_t dy);

    mvInputObject* inputTarget() const { return m_inputTarget.get(); }
    const std::vector<InputTargetEntry>& inputTargets() const { return m_inputTargets; }

    std::string title = "Movrel Window";
    std::string mode;
    std::string version;
    mvColor background{0, 0, 0, 255};
    float fps = 0;
    float avgFps = 0;
    float frameTime = 0;  // milliseconds
    int32_t width = 640;
    int32_t height = 480;
    uint8_t active = 1;
    uint8_t waitMessages = 0;
    uint8_t mouseCapture = 0;
    int32_t key = 0;  // mvKeyCode of the key message being handled

protected:
    // The window's video device, for the "video" member; kept by handle.
    void setVideoDevice(mvVideo* device);
    // The device, or null once it has been deleted.
    mvVideo* videoDevice() const;
    // Key and character input goes to the current target until the next call, even when a
    // handler picks another meanwhile.
    void beginInputFrame();
    // Fires the event of the name without arguments.
    void fireWithoutArgs(const std::string& name);

private:
    std::vector<InputTargetEntry> m_inputTargets;
    mvWeak<mvInputObject> m_inputTarget;
    mvWeak<mvInputObject> m_frameInputTarget;
    // Counts the choices, so that one learns whether a handler chose again during its handover.
    uint32_t m_selections = 0;
    float m_wheelSteps = 0;
    mvWeak<mvVideo> m_videoDevice;
};
