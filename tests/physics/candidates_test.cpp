// The candidate grid gives the same candidate lists as asking every collision object.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "physicsTesting.h"

namespace {

class CandidateTest : public PhysicsTest {};

std::vector<mvObject*> listOf(const mvCandidateList& list) { return {list.objects, list.objects + list.count}; }

TEST_F(CandidateTest, GridAndReferenceAgreeOnRandomScenes) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> place(-40, 40), size(0, 6);
    for (int scene = 0; scene < 20; ++scene) {
        mvPhysics* world = makeWorld();
        for (int i = 0; i < 400; ++i) {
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

} // namespace
