// The candidate grid gives the same candidate lists as asking every collision object: for any
// box, for a mover's box answered from its near objects (also after objects moved unannounced,
// crowded into one place, left or joined the world), and when ray hit responses move, create and
// delete objects in the middle of a ray pass.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <random>

#include <gtest/gtest.h>

#include "physicsTesting.h"
#include "support/mvTestRays.h"

namespace {

class CandidateTest : public PhysicsTest {};

std::vector<mvObject*> listOf(const mvCandidateList& list) { return {list.objects, list.objects + list.count}; }

TEST_F(CandidateTest, GridAndReferenceAgreeOnRandomScenes) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> place(-40, 40), size(0, 6);
    // The last scenes hold enough objects for the grid to grow its buckets.
    for (int scene = 0; scene < 24; ++scene) {
        mvPhysics* world = makeWorld();
        const int objects = scene < 20 ? 400 : 1500;
        for (int i = 0; i < objects; ++i) {
            const mvVector3 p(place(random), place(random) * 0.2f, place(random));
            const mvVector3 s(size(random), size(random), size(random));
            const int kind = int(random() % 10);
            if (kind < 6) {
                RecordingBody* body = ball(world, p, s.x * 0.5f + 0.1f);
                body->predictPose(H);  // predicted box around the position
                if (kind == 5) body->predictedBox.setEmpty();
            } else {
                auto* object = new mvStaticObj(world);
                object->attachToOwner();
                object->bounds = {p - s, p + s};
                if (kind == 7) object->bounds = {{-1e6f, -5, -1e6f}, {1e6f, 5, 1e6f}};
                if (kind == 8) object->bounds.min.x = std::nanf("");
                if (kind == 9) {  // a static child below a static: reached through the descent
                    auto* child = new mvStaticObj(object);
                    child->attachToOwner();
                    child->bounds = object->bounds;
                }
            }
        }
        for (int q = 0; q < 100; ++q) {
            const mvVector3 p(place(random), place(random) * 0.2f, place(random));
            const float extent = q % 10 == 0 ? 60.0f : size(random);
            const mvBoundingBox box{p - mvVector3(extent, extent, extent), p + mvVector3(extent, extent, extent)};
            mvCandidateList reference, grid;
            world->candidateGridEnabled = false;
            world->collectCandidates(reference, box);
            world->candidateGridEnabled = true;
            world->collectCandidates(grid, box);
            ASSERT_EQ(listOf(grid), listOf(reference)) << "scene " << scene << " query " << q;
        }
        world->destroyAndRelease();
    }
}

// Every body of the world asks for the candidates of its predicted box, as a mover does.
void expectMoversAgree(mvPhysics* world, const std::string& round) {
    const std::vector<mvCollisionObject*> objects = world->collisionObjects();
    for (mvCollisionObject* object : objects) {
        auto* body = dynamic_cast<mvPhysObj*>(object);
        if (!body) continue;
        mvCandidateList reference, grid;
        world->candidateGridEnabled = false;
        world->collectCandidates(reference, body->predictedBox, body);
        world->candidateGridEnabled = true;
        world->collectCandidates(grid, body->predictedBox, body);
        ASSERT_EQ(listOf(grid), listOf(reference)) << round << ": " << static_cast<mvObject*>(body)->name;
    }
}

// Rounds of changes the grid is not told of (the world only learns at its next sub-step that
// gates may have changed): bodies nudged, sent far, piled into one point and out again (a
// hundred, and four hundred), given empty or unbounded boxes; in every other round objects
// deleted from the middle of the list and new ones added.
TEST_F(CandidateTest, MoversGetTheSameCandidatesAfterUnannouncedChanges) {
    std::mt19937 random(777);
    std::uniform_real_distribution<float> place(-30, 30), nudge(-0.3f, 0.3f), size(0.1f, 2);
    mvPhysics* world = makeWorld();
    staticMesh(world, TestMesh::ground(40));
    std::vector<RecordingBody*> bodies;
    const auto add = [&](const mvVector3& p) {
        RecordingBody* body = random() % 3 == 0 ? box(world, p, {size(random), size(random), size(random)})
                                                : ball(world, p, size(random));
        static_cast<mvObject*>(body)->name = "body " + std::to_string(bodies.size());
        body->predictPose(H);
        bodies.push_back(body);
    };
    for (int i = 0; i < 600; ++i) add({place(random), place(random) * 0.1f, place(random)});
    for (int round = 0; round < 12; ++round) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            RecordingBody* body = bodies[i];
            const int change = int(random() % 8);
            mvVector3 p = body->position;
            if (change < 3) p += mvVector3(nudge(random), nudge(random), nudge(random));
            if (change == 3) p = {place(random), place(random) * 0.1f, place(random)};
            if (change == 4 && round % 3 == 0) p = {1, 1, 1};  // a crowd of a hundred or so
            if (round == 6 && i < 400) p = {-5, 0, -5};        // one too large to list
            body->setPosition(p);
            body->predictPose(H);
            if (change == 5 && round % 4 == 1) body->predictedBox.setEmpty();
            if (change == 6 && round % 4 == 2) body->predictedBox.max.x = INFINITY;
        }
        // Deleting from the middle has the grid built anew: only every other round does it.
        for (int k = 0; k < (round % 2 ? 20 : 0); ++k) {
            const size_t victim = random() % bodies.size();
            bodies[victim]->destroyAndRelease();
            bodies.erase(bodies.begin() + ptrdiff_t(victim));
            add({place(random), place(random) * 0.1f, place(random)});
        }
        expectMoversAgree(world, "round " + std::to_string(round));
        // The next sub-step (nothing active) marks the gates as changed.
        world->update(H);
    }
    world->destroyAndRelease();
}

// Balls and boxes made at the origin (a crowd when first filed) and then placed, falling into a
// pile; meanwhile a script-like hand moves one, deletes one from the middle of the list and adds
// a new one every 64 sub-steps.
TEST_F(CandidateTest, SimulationIsTheSameWithAndWithoutTheGrid) {
    std::vector<mvVector3> ends[2];
    for (int pass = 0; pass < 2; ++pass) {
        mvPhysics* world = makeWorld();
        world->candidateGridEnabled = pass == 0;
        staticMesh(world, TestMesh::ground(20));
        std::vector<RecordingBody*> bodies;
        const auto add = [&](int i) {
            RecordingBody* body = i % 3 == 0 ? box(world, {}, {0.8f, 0.8f, 0.8f}) : ball(world, {});
            body->activate();
            bodies.push_back(body);
        };
        for (int i = 0; i < 160; ++i) add(i);
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->setPosition({float(i % 4) * 0.9f, 1 + float(i / 4) * 1.1f, float(i % 3) * 0.8f});
        for (int step = 0; step < 512; ++step) {
            if (step % 64 == 63) {
                bodies[size_t(step) % bodies.size()]->setPosition({-3, 4, float(step % 5)});
                RecordingBody* victim = bodies[bodies.size() / 2];
                victim->destroyAndRelease();
                bodies.erase(bodies.begin() + ptrdiff_t(bodies.size() / 2));
                add(step);
                bodies.back()->setPosition({2, 6, float(step % 3)});
            }
            world->update(H);
        }
        for (RecordingBody* body : bodies) ends[pass].push_back(body->position);
        world->destroyAndRelease();
    }
    for (size_t i = 0; i < ends[0].size(); ++i) {
        EXPECT_EQ(ends[0][i].x, ends[1][i].x) << i;
        EXPECT_EQ(ends[0][i].y, ends[1][i].y) << i;
        EXPECT_EQ(ends[0][i].z, ends[1][i].z) << i;
    }
}

// A square of side 2s at height y around (x, z), facing up, as a static object named name.
mvStaticObj* pad(mvPhysics* world, float x, float y, float z, float s, const std::string& name) {
    TestMesh mesh;
    mesh.addVertex({x - s, y, z - s});
    mesh.addVertex({x - s, y, z + s});
    mesh.addVertex({x + s, y, z + s});
    mesh.addVertex({x + s, y, z - s});
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.addMaterial(0, 6);
    auto* object = new mvStaticObj(world);
    object->name = name;
    object->attachToOwner();
    mvMeshData data = mesh.data();
    object->meshLoaded(&data);
    return object;
}

// Six ray bodies in a row, 5 m apart, each with one ray 10 m down, cast in that order. In each
// sub-step k their responses change the scene for the rays cast after them in the same pass:
// ray 0 moves a ball under ray 1 + k % 5, ray 1 puts a pad under ray 3 in even sub-steps and
// ray 2 deletes it in odd ones, ray 4 deletes the pillar under ray 5 (second in the world's list,
// so every later object moves down a place) or makes a new one at the end of the list.
TEST_F(CandidateTest, RayResponsesThatMoveCreateAndDeleteGiveTheSameHits) {
    std::vector<std::string> hits[2];
    for (int pass = 0; pass < 2; ++pass) {
        mvPhysics* world = makeWorld();
        world->gravity = {0, 0, 0};
        world->candidateGridEnabled = pass == 0;
        pad(world, 0, 0, 0, 100, "ground");
        mvStaticObj* pillar = pad(world, 25, 3, 0, 1, "pillar");
        RecordingBody* moved = ball(world, {-20, 2, 0}, 0.5f, 1, "ball");
        static_cast<mvObject*>(moved)->name = "ball";
        moved->predictPose(H);
        std::vector<RecordingRay*> rays;
        for (int i = 0; i < 6; ++i) {
            auto* body = new RayBody(world);
            body->attachToOwner();
            body->setPosition({float(i) * 5, 5, 0});
            body->updateWorldMatrix();
            RecordingRay* ray = body->addRay(1, true);
            ray->setRay(0, {0, 0, 0}, {0, -10, 0});
            body->registerRays();
            rays.push_back(ray);
        }
        int k = -1;
        mvStaticObj* created = nullptr;
        const std::function<void()> responses[6] = {
            [&] {
                ++k;
                moved->setPosition({float(1 + k % 5) * 5, 2, 0});
                moved->predictPose(H);
            },
            [&] {
                if (k % 2 == 0) created = pad(world, 15, 1, 0, 1, "pad " + std::to_string(k));
            },
            [&] {
                if (k % 2 == 0 || !created) return;
                created->destroyAndRelease();
                created = nullptr;
            },
            [] {},
            [&] {
                if (!pillar) {
                    pillar = pad(world, 25, 3, 0, 1, "pillar " + std::to_string(k));
                    return;
                }
                pillar->destroyAndRelease();
                pillar = nullptr;
            },
            [] {},
        };
        for (size_t i = 0; i < rays.size(); ++i) {
            // Logged before the response, while the object hit is alive.
            rays[i]->response = [&, i] {
                const RecordedHit& hit = rays[i]->hits.back();
                hits[pass].push_back(std::to_string(k) + ": " + std::to_string(i) + " " + std::to_string(hit.fraction) +
                                     " " + hit.hit.object->name);
                responses[i]();
            };
        }
        steps(world, 24);
        world->destroyAndRelease();
    }
    EXPECT_EQ(hits[0], hits[1]);
    // The responses did change what the later rays of the same pass met: the moved ball, the
    // new pad, the gone pad, the gone pillar, the new pillar.
    for (const char* line : {"0: 1 0.250000 ball", "0: 3 0.400000 pad 0", "1: 3 0.500000 ground", "0: 5 0.500000 ground",
                             "1: 5 0.200000 pillar 1"})
        EXPECT_EQ(std::count(hits[0].begin(), hits[0].end(), line), 1) << line;
}

} // namespace
