// mvWindow: the module that stands for the application window: title, size, background,
// frame-rate figures, the mode and version texts, the message-pump switches, and the input
// targets among which it picks the one that receives keyboard and mouse input. It knows no
// operating system or GL; mvWindow_OGL fills that in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mvColor.h"
#include "core/mvInput.h"
#include "engine/mvModule.h"
#include "script/mvWeak.h"

class mvVideo;

// An input target held without a reference. When the target is a script object it is named by
// its handle too, so a target deleted while listed reads as none instead of a dangling pointer.
class mvInputTargetRef {
public:
    mvInputTargetRef() = default;
    explicit mvInputTargetRef(mvInputObject* target);

    // The target, or null when there is none or it was deleted.
    mvInputObject* get() const;
    // Listed but deleted since.
    bool isDead() const { return m_target != nullptr && get() == nullptr; }

private:
    mvInputObject* m_target = nullptr;
    int32_t m_handle = 0;  // 0: a plain input object, not a script object
};

class mvWindow : public mvModule {
public:
    struct InputTargetEntry {
        int32_t priority;
        mvInputTargetRef target;
    };

    explicit mvWindow(mvModule* owner);

    const char* className() const override { return "mvWindow"; }
    static const mvMembers<mvWindow>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Draws one frame outside the frame loop; nothing here.
    virtual void redraw();
    virtual void setWidth(int32_t width);
    virtual void setHeight(int32_t height);
    virtual void setSize(int32_t width, int32_t height);
    virtual void setTitle(const std::string& title);
    // A null candidate chooses the listed entry of highest priority (a later entry wins a tie,
    // negative priorities are never chosen). setFocus(false) goes to the old target and
    // setFocus(true) to the new one, only when the target changes.
    virtual void selectInputTarget(mvInputObject* candidate);
    // Appends the entry (null targets and duplicates too), then chooses again.
    virtual void addInputTarget(mvInputObject* target, int32_t priority);
    // Erases the last entry of target (none when not listed), then chooses again.
    virtual void removeInputTarget(mvInputObject* target);
    virtual void setWaitMessages(bool wait);
    virtual void setMouseCapture(bool capture);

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

private:
    // The input object behind a script value naming a module; null for anything else.
    static mvInputObject* inputObjectFrom(const mvVariant* value);

    std::vector<InputTargetEntry> m_inputTargets;
    mvInputTargetRef m_inputTarget;
    mvWeak<mvVideo> m_videoDevice;
};
