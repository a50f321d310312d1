// Test helpers for bodies on ropes: a box (or balloon) tied beside a world point, a beam, a
// 5 kg crate hanging by a rope of its own, or behind a driven car; the energy of the bodies and
// the ropes; and a watch of the scene over four seconds with the checks every rope kind passes.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "airplaneTesting.h"
#include "physics/mvBalloon.h"
#include "physics/mvRope.h"

enum class Anchor { Point, Beam, Body, Car };

// The anchor in a case's name; a hanging crate's by its rope, "a chain" or "a straight rope".
inline std::string anchorName(Anchor anchor, const char* rope) {
    const char* anchors[] = {"a world point", "a beam", "a 5 kg crate hanging by ", "a driven car"};
    return anchors[int(anchor)] + std::string(anchor == Anchor::Body ? rope : "");
}

// The scene of one case: its own world, the bodies (the hanging crate first), the anchor and
// where the rope's end is on it (in its frame) and in the world, and the tied body and the
// point it is tied at.
struct RopedScene {
    mvPhysics* world = nullptr;
    std::vector<mvPhysObj*> bodies;
    mvObject* anchor = nullptr;
    mvVector3 end;
    mvVector3 from;
    mvCar* car = nullptr;
    TestDriver* driver = nullptr;
    mvPhysObj* body = nullptr;
    mvVector3 tiedAt;
};

class RopedBodiesTest : public CarTest {
protected:
    static constexpr float SECONDS = 4;

    static mvVector3 endOf(const mvObject* object, const mvVector3& point) {
        return object ? object->position + object->orientation.rotate(point) : point;
    }

    // Kinetic and potential energy of the bodies, with a balloon's own force.
    static double energy(const mvPhysics& world, const std::vector<mvPhysObj*>& bodies) {
        double e = 0;
        const mvVector3 g = world.gravity;
        for (const mvPhysObj* body : bodies) {
            const mvVector3 spin = body->orientation.conjugate().rotate(body->angularVelocity);
            e += 0.5 * body->mass * body->velocity.lengthSquared() - body->mass * g.dot(body->position);
            e += 0.5 * (body->inertia.x * spin.x * spin.x + body->inertia.y * spin.y * spin.y +
                        body->inertia.z * spin.z * spin.z);
            if (const auto* balloon = dynamic_cast<const mvBalloon*>(body))
                e -= balloon->constantForce.dot(body->position);
        }
        return e;
    }
    // Kinetic and potential energy of the chains' nodes.
    static double energy(const mvPhysics& world, const std::vector<mvPhysRope*>& ropes) {
        double e = 0;
        const mvVector3 g = world.gravity;
        for (const mvPhysRope* rope : ropes)
            for (const mvRopeNode& node : rope->nodes)
                e += 0.5 * rope->unitMass * node.velocity.lengthSquared() - rope->unitMass * g.dot(node.position);
        return e;
    }
    // The energy stored in the straight ropes' springs (a pull of tightness (len - rest) len).
    static double energy(const mvPhysics&, const std::vector<mvStraightRope*>& ropes) {
        double e = 0;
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
    static bool finite(const std::vector<mvPhysRope*>& ropes) {
        for (const mvPhysRope* rope : ropes)
            for (const mvRopeNode& node : rope->nodes)
                if (!std::isfinite(node.position.lengthSquared() + node.velocity.lengthSquared())) return false;
        return true;
    }
    // A straight rope holds no state beyond its ends.
    static bool finite(const std::vector<mvStraightRope*>&) { return true; }

    // A world of its own for each case, with the given step.
    RopedScene sceneWithStep(float step) {
        RopedScene s;
        s.world = makeWorld();
        s.world->stepTime = step;
        return s;
    }

    // The anchor; a hanging crate's rope is made before this, as content makes it.
    void placeAnchor(RopedScene& s, Anchor anchor) {
        if (anchor == Anchor::Point) {
            s.end = s.from = {0, 10, 0};
        } else if (anchor == Anchor::Beam) {
            s.anchor = staticBox(s.world, {0, 10, 0}, {0.2f, 0.2f, 0.2f});
            s.end = {0, -0.1f, 0};
            s.from = {0, 9.9f, 0};
        } else if (anchor == Anchor::Body) {
            s.anchor = crate(s.world, {0, 10.5f, 0}, {1, 1, 1}, 5);
            s.bodies.push_back(static_cast<mvPhysObj*>(s.anchor));
            s.end = {0, -0.5f, 0};
            s.from = {0, 10, 0};
        } else {
            staticMesh(s.world, TestMesh::ground(500));
            s.car = new mvCar(s.world);
            s.car->attachToOwner();
            equipCar(*s.car, {0, EXAMPLE_CAR.restHeight, 0},
                     {0, 0, mvTyreFlag::CarAccelerate, mvTyreFlag::CarAccelerate});
            s.anchor = s.car;
            s.end = {0, 0, 2};
            s.from = {0, EXAMPLE_CAR.restHeight, 2};
        }
    }

    // The tied body, a cube of the given size, at rest beside the anchor at 2 m and tied at its
    // near face; towed, on the ground 2.5 m behind the car.
    static void placeBody(RopedScene& s, mvPhysObj* body, float size, float mass) {
        body->attachToOwner();
        callWith(*body, "genMeshBox", {size, size, size});
        set(*body, "mass", makeVFloat(mass));
        const bool towed = s.car != nullptr;
        const mvVector3 at = towed ? mvVector3(0, size / 2, 2 + 2.5f + size / 2) : s.from + mvVector3(2 + size / 2, 0, 0);
        s.tiedAt = towed ? mvVector3(0, 0, -size / 2) : mvVector3(-size / 2, 0, 0);
        callWith(*body, "setPosition", {at.x, at.y, at.z});
        s.bodies.push_back(body);
        s.body = body;
    }

    // With the ropes attached: the car, if any, drives off at full throttle.
    void drive(RopedScene& s) {
        if (!s.car) return;
        s.driver = new TestDriver(&root, mvControlType::Car, {0, 1, 0, 0, 0});
        s.driver->attachToOwner();
        s.car->setDriver(s.driver);
    }

    // Watched for four seconds: everything stays finite; a towed body is never much faster than
    // the car; a swinging scene never gains energy, or (energyHeld false) never swings faster
    // than fastestSwing. Then the world goes.
    template <class Rope>
    void watch(RopedScene& s, const std::vector<Rope*>& ropes, float mass, int fps, bool energyHeld,
               float fastestSwing, const std::string& what) {
        const auto total = [&] { return energy(*s.world, s.bodies) + energy(*s.world, ropes); };
        const double start = total();
        // What a step of the integration may show of a swing beyond the energy it had.
        const double scale = 1e-3 * (double(mass) + 10) * 9.81 * 10;
        double most = start;
        float fastest = 0, carFastest = 0;
        bool ok = true;
        for (int frame = 0; frame < int(SECONDS * float(fps)) && ok; ++frame) {
            s.world->update(1.0f / float(fps));
            ok = finite(s.bodies) && finite(ropes) && (!s.car || std::isfinite(s.car->velocity.lengthSquared()));
            fastest = std::max(fastest, s.body->velocity.length());
            if (s.car) carFastest = std::max(carFastest, s.car->velocity.length());
            else most = std::max(most, total());
        }
        EXPECT_TRUE(ok) << what;
        if (s.car) {
            EXPECT_LT(carFastest, 60.0f) << what;
            EXPECT_LT(fastest, 1.5f * carFastest + 3) << what;
            s.driver->destroyAndRelease();
        } else if (energyHeld) {
            EXPECT_LT(most - start, scale) << what << ": fastest " << fastest << " m/s";
        } else {
            EXPECT_LT(fastest, fastestSwing) << what;
        }
        s.world->destroyAndRelease();
    }
};
