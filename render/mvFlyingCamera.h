// A free-flying camera steered with the arrow keys or WASD (Shift moves four times as fast)
// and turned by captured mouse motion.
#pragma once

#include "core/mvInput.h"
#include "core/mvQuaternion.h"
#include "render/mvCamera.h"

class mvFlyingCamera : public mvCamera, public mvBufferedInput {
public:
    explicit mvFlyingCamera(mvModule* owner);
    const char* className() const override { return "mvFlyingCamera"; }
    static const mvMembers<mvFlyingCamera>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Moves by the keys held, then updates the children.
    bool update(float dt) override;

    mvVector3 getPosition() const override { return position; }
    mvVector3 getLookAt() const override;
    mvVector3 getUp() const override;
    float getFov() const override { return fov; }
    float getDistance() const override { return distance; }

    // dx, dy: mouse motion over the window width. Yaw about the world's vertical axis, then
    // pitch about the camera's own horizontal axis; one window width turns by 2 radians.
    void mouseMove(float dx, float dy) override;

    mvVector3 position{0, 0, 0};
    mvQuaternion orientation;
    float speed = 10;
    float distance = 100;
    float fov = 60;
};
