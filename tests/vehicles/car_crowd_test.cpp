// Cars made at one point in a fenced park part as gently as bodies without tyres: their springs
// stood each car on the roof of the one it was made in, deep in their travel, and threw it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "carTesting.h"

namespace {

class CarCrowdTest : public CarTest {
protected:
    // count example cars made at one point of a fenced park at their rest height, watched for
    // the time: none moves faster than bodies are parted (0.8 m/s, and what gravity adds in a
    // sub-step); the top of their tower rises by that and by the parting of the overlaps.
    void expectGentle(int count, float seconds) {
        // A 40 x 40 m park fenced by 1 m walls, in a world of its own.
        mvPhysics* park = makeWorld();
        staticMesh(park, TestMesh::ground(500));
        staticBox(park, {0, 0.5f, 20.5f}, {42, 1, 1});
        staticBox(park, {0, 0.5f, -20.5f}, {42, 1, 1});
        staticBox(park, {20.5f, 0.5f, 0}, {1, 1, 40});
        staticBox(park, {-20.5f, 0.5f, 0}, {1, 1, 40});
        std::vector<mvCar*> cars;
        for (int i = 0; i < count; ++i) cars.push_back(makeCar({0, REST_HEIGHT, 0}, {0, 0, 0, 0}, park));
        float fastest = 0, highest = 0;
        for (int step = 0; step < int(seconds * SECOND); ++step) {
            steps(park, 1);
            for (const mvCar* car : cars) {
                fastest = std::max(fastest, car->velocity.length());
                highest = std::max(highest, car->position.y);
            }
        }
        std::printf("%d cars: fastest %.3f m/s, top risen %.3f m/s\n", count, fastest,
                    (highest - REST_HEIGHT) / seconds);
        EXPECT_LT(fastest, 0.85f) << count << " cars";
        EXPECT_LT(highest, REST_HEIGHT + 1.7f * seconds) << count << " cars";
        park->destroyAndRelease();
    }
};

// Ten cars so reached 13.5 m/s within a second and one rose 15.6 m; bodies without tyres made
// so stay under 0.02 m/s.
TEST_F(CarCrowdTest, CarsMadeAtOnePointPartGently) {
    for (const int count : {2, 3, 10}) expectGentle(count, 2);
}

class LongCarCrowdTest : public CarCrowdTest {};

// Thirty reached 35 m/s, a hundred 90 m/s.
TEST_F(LongCarCrowdTest, CrowdsOfCarsMadeAtOnePointPartGently) {
    expectGentle(30, 2);
    expectGentle(100, 4);
}

} // namespace
