// mvListener: places the OpenAL listener, on its own in world coordinates or as an offset in a
// tracked module's frame. The newest listener is the current one, from which sounds measure
// their range; deleting any listener leaves none current.
#pragma once

#include "core/mvQuaternion.h"
#include "core/mvVector3.h"
#include "engine/mvModule.h"
#include "script/mvWeak.h"

class mvListener : public mvModule {
public:
    // Becomes the current listener.
    explicit mvListener(mvModule* owner);
    // Leaves no listener current, whichever was.
    ~mvListener() override;
    const char* className() const override { return "mvListener"; }
    static const mvMembers<mvListener>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // While audio is on: the OpenAL listener's position, velocity and orientation from the
    // tracked module's world matrix (the identity without one). Then the children.
    bool update(float dt) override;

    // Stores the gain; while audio is on it reaches the OpenAL listener at once.
    void setVolume(float volume);
    void setPosition(const mvVector3& position) { m_position = position; }
    void setOrientation(const mvQuaternion& orientation) { m_orientation = orientation; }
    // Follows module (null: nothing), held by handle: a deleted module is forgotten.
    void setTracked(mvModule* module) { m_tracked = mvWeak<mvModule>(module); }
    mvModule* tracked() const { return m_tracked.get(); }
    const mvVector3& worldPosition() const { return m_worldPosition; }
    float volume() const { return m_volume; }

private:
    float m_volume = 1;
    mvVector3 m_position;
    mvVector3 m_velocity;
    mvQuaternion m_orientation;
    mvVector3 m_worldPosition;
    mvWeak<mvModule> m_tracked;
};

// The current listener, or null.
mvListener* currentListener();
