// The candidate grid gives the same candidate lists as asking every collision object, also when
// ray hit responses move, create and delete objects in the middle of a ray pass.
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

TEST_F(CandidateTest, SimulationIsTheSameWithAndWithoutTheGrid) {
    std::vector<mvVector3> ends[2];
    for (int pass = 0; pass < 2; ++pass) {
        mvPhysics* world = makeWorld();
        world->candidateGridEnabled = pass == 0;
        staticMesh(world, TestMesh::ground(20));
        std::vector<RecordingBody*> bodies;
        for (int i = 0; i < 60; ++i) {
            RecordingBody* body = ball(world, {float(i % 4) * 0.9f, 1 + float(i / 4) * 1.1f, float(i % 3) * 0.8f});
            body->activate();
            bodies.push_back(body);
        }
        steps(world, 512);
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
