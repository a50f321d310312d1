// The camera interface a viewport is drawn through. A camera looks along its local -Z with +Y
// up; getLookAt is exactly one unit ahead of the eye.
#pragma once

#include <cstdint>

#include "core/mvVector3.h"
#include "engine/mvModule.h"

class mvCamera : public mvModule {
public:
    explicit mvCamera(mvModule* owner) : mvModule(owner) {}
    const char* className() const override { return "mvCamera"; }

    virtual mvVector3 getPosition() const = 0;
    virtual mvVector3 getLookAt() const = 0;
    virtual mvVector3 getUp() const = 0;
    virtual bool isActive() const { return true; }
    // Vertical field of view in degrees.
    virtual float getFov() const = 0;
    // Far plane and culling distance.
    virtual float getDistance() const = 0;

    // Set by chase cameras when their view jumps; the device then re-sorts at once.
    uint8_t viewChanged = 0;
};
