// Rays for tests: a bundle that records its hits (and may run a response), and a ray object
// that is a rigid body, as the vehicles' are.
#pragma once

#include <functional>
#include <vector>

#include "physics/mvPhysObj.h"
#include "physics/mvPhysRay.h"

struct RecordedHit {
    float fraction;
    float dt;
    mvRayHit hit;
};

class RecordingRay : public mvPhysRay {
public:
    RecordingRay(int32_t count, bool oneSided, mvRayObject* owner) : mvPhysRay(count, oneSided, owner) {}
    void onHit(float fraction, float dt, mvRayHit* hit) override {
        hits.push_back({fraction, dt, *hit});
        if (response) response();
    }
    std::vector<RecordedHit> hits;
    std::function<void()> response;
};

class RayBody : public mvPhysObj, public mvRayObject {
public:
    explicit RayBody(mvModule* owner) : mvPhysObj(owner) {}
    const char* className() const override { return "RayBody"; }
    // A bundle of count rays owned by this body.
    RecordingRay* addRay(int32_t count = 1, bool oneSided = false) { return new RecordingRay(count, oneSided, this); }
};
