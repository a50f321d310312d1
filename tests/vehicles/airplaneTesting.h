// Test helpers for airplanes: a driver that writes fixed controls of one layout, and the test
// glider (a 10 x 2 x 8 box of mass 1000; main wings at x = +-3 of area 8 that are its ailerons,
// a tail wing that is its elevator and a fin that is its rudder).
#pragma once

#include <cmath>
#include <vector>

#include "carTesting.h"
#include "core/mvBinary.h"
#include "core/mvMathUtil.h"
#include "physics/mvWing.h"
#include "vehicles/mvAirplane.h"
#include "vehicles/mvAutoPilot.h"
#include "vehicles/mvEngine.h"

// A driver module that writes the same controls of one layout at every fill.
class TestDriver : public mvModule, public mvDriver {
public:
    TestDriver(mvModule* owner, uint32_t typeCode, std::vector<float> controls)
        : mvModule(owner), typeCode(typeCode), controls(std::move(controls)) {}
    void fillControls(mvModule*, uint32_t code, uint8_t* buffer, int32_t length, float) override {
        if (code != typeCode || length != int32_t(4 * controls.size())) return;
        for (size_t i = 0; i < controls.size(); ++i) storeLittleEndian<float>(buffer + 4 * i, controls[i]);
        ++fills;
    }
    void destroy() override {
        if (!isDestroyed()) leaveVehicle();
        mvModule::destroy();
    }
    uint32_t typeCode;
    std::vector<float> controls;
    int fills = 0;
};

class AirplaneTest : public CarTest {
protected:
    static inline float AILERON_AREA = 1.5f;
    template <class T> T* attach(T* module) {
        module->attachToOwner();
        return module;
    }
    mvAirplane* airplane(mvModule* owner = nullptr) { return attach(new mvAirplane(owner ? owner : world)); }
    mvWing* wing(mvModule* owner, const mvVector3& at, const mvVector3& normal, float area, const mvVector3& axis) {
        auto* w = attach(new mvWing(owner));
        w->position = at;
        w->normal = normal.normalized();
        w->area = area;
        w->axis = axis.normalized();
        return w;
    }
    TestDriver* driver(uint32_t typeCode, std::vector<float> controls) {
        return attach(new TestDriver(&root, typeCode, std::move(controls)));
    }
    // The glider at `at`, turned by yaw about +y, flying along its nose at speed, active.
    mvAirplane* glider(const mvVector3& at, float yaw, float speed) {
        mvAirplane* a = airplane();
        a->genMeshBox({10, 2, 8});
        a->setMass(1000);
        a->setPosition(at);
        a->setOrientation(mvQuaternion(yaw, mvVector3(0, 1, 0)));
        const mvVector3 wingNormal(0, 0.99362f, 0.11276f);
        wing(a, {-3, 0, 0}, wingNormal, 8, {1, 0, 0});
        wing(a, {3, 0, 0}, wingNormal, 8, {1, 0, 0});
        mvWing* left = wing(a, {-4.5f, 0, 0.5f}, {0, 1, 0}, AILERON_AREA, {-1, 0, 0});
        mvWing* right = wing(a, {4.5f, 0, 0.5f}, {0, 1, 0}, AILERON_AREA, {1, 0, 0});
        mvWing* tail = wing(a, {0, 0, 4}, {0, 1, 0}, 6, {1, 0, 0});
        mvWing* fin = wing(a, {0, 1, 4}, {1, 0, 0}, 3, {0, 1, 0});
        a->ailerons = {mvWeak<mvWing>(left), mvWeak<mvWing>(right)};
        a->elevators = {mvWeak<mvWing>(tail)};
        a->rudder = mvWeak<mvWing>(fin);
        a->setVelocity(a->orientation.rotate({0, 0, -speed}));
        a->activate();
        return a;
    }
    // The heading the autopilot steers by: the angle of the back axis.
    static float heading(const mvAirplane& a) {
        const mvVector3 back = a.orientation.rotate({0, 0, 1});
        return angleOf(back.z, back.x);
    }
    // Distance of two headings on the circle.
    static float headingError(float a, float b) { return std::fabs(std::remainder(a - b, MV_TWO_PI)); }
};
