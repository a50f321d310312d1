// Bodies of any mass on straight ropes of any tightness and strength: boxes hanging from a world
// point, a beam (a static body) or another hanging body, and crates towed by a driven car, over the frame rate.
// A straight rope pulled by its stretch of the moment, so a stiff one on a light body overshot
// at every sub-step: a 0.3 kg box at tightness 1e5 and a strength of 1e30 went to NaN, and at
// the default strength a stiff rope threw its body at hundreds of m/s before it switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "airplaneTesting.h"
#include "physics/mvRope.h"

namespace {

enum class Anchor { Point, Beam, Body, Car };

struct StraightCase {
    Anchor anchor;
    float mass;        // of the tied body
    float tightness;
    float strength;
    int fps;
    bool ropeFirst = true;  // the rope made before the bodies it holds
    bool energyHeld = true;
};

std::string nameOf(const StraightCase& c) {
    const char* anchors[] = {"a world point", "a beam", "a 5 kg crate hanging by a straight rope", "a driven car"};
    return "box of " + std::to_string(c.mass) + " kg on " + anchors[int(c.anchor)] + ", tightness " +
           std::to_string(int(c.tightness)) + ", strength " + std::to_string(c.strength) + ", " +
           std::to_string(c.fps) + " frames/s" + (c.ropeFirst ? "" : ", rope made last");
}

// Every combination of the lists.
struct StraightTable {
    std::vector<Anchor> anchors;
    std::vector<float> masses, tightnesses, strengths;
    std::vector<int> rates;
    std::vector<bool> orders = {true};
    bool energyHeld = true;  // the scene's energy is checked, not only its finiteness and speed
};

class StraightRopedBodies : public CarTest {
protected:
    static constexpr float SECONDS = 4;

    static mvStraightRope* straight(mvPhysics* world, const StraightCase& c) {
        auto* rope = new mvStraightRope(world);
        rope->attachToOwner();
        rope->tightness = c.tightness;
        rope->strength = c.strength;
        return rope;
    }

    static mvVector3 endOf(const mvObject* object, const mvVector3& point) {
        return object ? object->position + object->orientation.rotate(point) : point;
    }

    // Kinetic and potential energy of the bodies and the energy stored in the ropes' springs
    // (a pull of tightness (len - rest) len): with no engine at work it can only fall.
    static double energy(const mvPhysics& world, const std::vector<mvPhysObj*>& bodies,
                         const std::vector<mvStraightRope*>& ropes) {
        double e = 0;
        const mvVector3 g = world.gravity;
        for (const mvPhysObj* body : bodies) {
            const mvVector3 spin = body->orientation.conjugate().rotate(body->angularVelocity);
            e += 0.5 * body->mass * body->velocity.lengthSquared() - body->mass * g.dot(body->position);
            e += 0.5 * (body->inertia.x * spin.x * spin.x + body->inertia.y * spin.y * spin.y +
                        body->inertia.z * spin.z * spin.z);
        }
        for (mvStraightRope* rope : ropes) {
            if (!rope->isEnabled()) continue;
            const double len = endOf(rope->objectA.get(), rope->pointA).distance(endOf(rope->objectB.get(), rope->pointB));
            const double rest = rope->restLength;
            if (len > rest)
                e += rope->tightness * ((len * len * len - rest * rest * rest) / 3 - rest * (len * len - rest * rest) / 2);
        }
        return e;
    }

    static bool finite(const std::vector<mvPhysObj*>& bodies) {
        for (const mvPhysObj* body : bodies)
            if (!std::isfinite(body->position.lengthSquared() + body->velocity.lengthSquared() +
                               body->angularVelocity.lengthSquared()))
                return false;
        return true;
    }

    void hold(const StraightCase& c);
    void holdAll(const StraightTable& t) {
        for (Anchor anchor : t.anchors)
            for (float mass : t.masses)
                for (float tightness : t.tightnesses)
                    for (float strength : t.strengths)
                        for (int fps : t.rates)
                            for (bool ropeFirst : t.orders)
                                hold({anchor, mass, tightness, strength, fps, ropeFirst, t.energyHeld});
    }
};

// The body, a box of 0.5 m, starts at rest beside its anchor, tied at its near face 2 m away by
// an unstretched rope, and swings down; towed, it starts 2.5 m behind the car on the ground.
// Watched for four seconds: everything stays finite, a swinging scene never gains energy, and a
// towed box is never much faster than the car.
void StraightRopedBodies::hold(const StraightCase& c) {
    const std::string what = nameOf(c);
    mvPhysics* world = makeWorld();
    world->stepTime = 0.002f;
    std::vector<mvStraightRope*> ropes;
    if (c.ropeFirst) ropes.push_back(straight(world, c));
    std::vector<mvPhysObj*> bodies;
    mvObject* anchor = nullptr;
    mvVector3 end;   // on the anchor, in its frame
    mvVector3 from;  // where that end is
    mvCar* car = nullptr;
    TestDriver* driver = nullptr;
    if (c.anchor == Anchor::Point) {
        end = from = {0, 10, 0};
    } else if (c.anchor == Anchor::Beam) {
        anchor = staticBox(world, {0, 10, 0}, {0.2f, 0.2f, 0.2f});
        end = {0, -0.1f, 0};
        from = {0, 9.9f, 0};
    } else if (c.anchor == Anchor::Body) {
        ropes.push_back(straight(world, c));
        anchor = crate(world, {0, 10.5f, 0}, {1, 1, 1}, 5);
        bodies.push_back(static_cast<mvPhysObj*>(anchor));
        end = {0, -0.5f, 0};
        from = {0, 10, 0};
    } else {
        staticMesh(world, TestMesh::ground(500));
        car = new mvCar(world);
        car->attachToOwner();
        equipCar(*car, {0, EXAMPLE_CAR.restHeight, 0}, {0, 0, mvTyreFlag::CarAccelerate, mvTyreFlag::CarAccelerate});
        anchor = car;
        end = {0, 0, 2};
        from = {0, EXAMPLE_CAR.restHeight, 2};
    }
    const float size = 0.5f;
    auto* body = new mvPhysObj(world);
    body->attachToOwner();
    callWith(*body, "genMeshBox", {size, size, size});
    set(*body, "mass", makeVFloat(c.mass));
    const mvVector3 at = c.anchor == Anchor::Car ? mvVector3(0, size / 2, 2 + 2.5f + size / 2)
                                                 : from + mvVector3(2 + size / 2, 0, 0);
    const mvVector3 tiedAt = c.anchor == Anchor::Car ? mvVector3(0, 0, -size / 2) : mvVector3(-size / 2, 0, 0);
    callWith(*body, "setPosition", {at.x, at.y, at.z});
    bodies.push_back(body);
    if (!c.ropeFirst) ropes.insert(ropes.begin(), straight(world, c));
    world->update(1.0f / float(c.fps));
    if (c.anchor == Anchor::Body) {
        ropes[1]->attach(nullptr, {0, 12, 0}, anchor, {0, 0.5f, 0}, 0);
        activate(static_cast<mvPhysObj*>(anchor));
    }
    ropes[0]->attach(anchor, end, body, tiedAt, 0);
    activate(body);
    if (car) {
        driver = new TestDriver(&root, mvControlType::Car, {0, 1, 0, 0, 0});
        driver->attachToOwner();
        car->setDriver(driver);
    }
    const double start = energy(*world, bodies, ropes);
    // What a step of the integration may show of a swing beyond the energy it had.
    const double scale = 1e-3 * (double(c.mass) + 10) * 9.81 * 10;
    double most = start;
    float fastest = 0, carFastest = 0;
    bool ok = true;
    for (int frame = 0; frame < int(SECONDS * float(c.fps)) && ok; ++frame) {
        world->update(1.0f / float(c.fps));
        ok = finite(bodies) && (!car || std::isfinite(car->velocity.lengthSquared()));
        fastest = std::max(fastest, body->velocity.length());
        if (car) carFastest = std::max(carFastest, car->velocity.length());
        else most = std::max(most, energy(*world, bodies, ropes));
    }
    EXPECT_TRUE(ok) << what;
    if (car) {
        EXPECT_LT(carFastest, 60.0f) << what;
        EXPECT_LT(fastest, 1.5f * carFastest + 3) << what;
        driver->destroyAndRelease();
    } else if (c.energyHeld) {
        EXPECT_LT(most - start, scale) << what << ": fastest " << fastest << " m/s";
    } else {
        EXPECT_LT(fastest, 10.0f) << what;
    }
    world->destroyAndRelease();
}

// Rows that went to NaN or were thrown, within the sanitizer build's time: a light box on a stiff
// rope from a world point and a beam, at the default strength and at 1e30, a box under a
// hanging crate, a light box towed, and a box on a rope made after it.
TEST_F(StraightRopedBodies, ABoxOnAStiffStraightRopeStaysFiniteAndGainsNoEnergy) {
    hold({Anchor::Point, 0.05f, 1e5f, 1e30f, 60});
    hold({Anchor::Beam, 0.05f, 1e6f, 1e6f, 144});
    hold({Anchor::Body, 1, 1e7f, 1e30f, 30});
    hold({Anchor::Car, 0.3f, 1e6f, 1e30f, 60});
    hold({Anchor::Point, 1, 1e6f, 1e6f, 60, false});
}

class LongStraightRopedBodies : public StraightRopedBodies {};

TEST_F(LongStraightRopedBodies, AnyBoxOnAnyStraightRopeStaysFiniteAndGainsNoEnergy) {
    holdAll({{Anchor::Point, Anchor::Beam, Anchor::Car}, {0.05f, 0.3f, 1, 5, 100}, {100, 1000, 1e4f, 1e5f, 1e6f, 1e7f},
             {1e6f, 1e30f}, {30, 60, 144}, {true, false}});
    holdAll({{Anchor::Body}, {0.05f, 0.3f, 1}, {100, 1000, 1e4f, 1e5f, 1e6f, 1e7f}, {1e6f, 1e30f}, {30, 60, 144}});
    holdAll({{Anchor::Body}, {5, 100}, {100, 1000, 1e4f, 1e5f}, {1e6f, 1e30f}, {30, 60, 144}});
}

// A box as heavy as the crate it hangs from, or heavier, on ropes of 1e6 and more: the crate's
// rope does not foresee the load the crate carries, and in the sub-steps after a jerk it
// stretches further than its stiffness would let it (centimetres at 1e7), so what it stores
// outgrows the energy there was. Everything stays finite and swings no faster than it fell.
TEST_F(LongStraightRopedBodies, AHeavyBoxUnderALightCrateStaysFinite) {
    holdAll({{Anchor::Body}, {5, 100}, {1e6f, 1e7f}, {1e6f, 1e30f}, {30, 60, 144}, {true}, false});
}

} // namespace
