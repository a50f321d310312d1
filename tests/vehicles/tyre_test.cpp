// Tyre vehicles and tyres: rest pose, grip at any yaw, the wheel's drawn pose, inert tyres,
// weight shares, rays and the world, destruction paths and the network state bytes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "carTesting.h"
#include "core/mvMathUtil.h"

namespace {

using TyreTest = CarTest;

TEST_F(TyreTest, CarRestsAtItsPlacedHeight) {
    // The tall car's rays start at its belly, above the tops of their travel: the same rest.
    for (const CarShape& shape : {EXAMPLE_CAR, TALL_CAR}) {
        SCOPED_TRACE(shape.restHeight);
        // The car starts 0.3 above its rest height and has to settle, so the checks below see the
        // springs at work and not merely the starting pose.
        mvCar* car = makeCar({0, shape.restHeight + 0.3f, 0}, {0, 0, 0, 0}, nullptr, shape);
        run(2);
        EXPECT_NEAR(car->position.y, shape.restHeight, 0.01f);
        car->forEachTyre([&shape](mvTyre& t) {
            // The same compression is expected for both shapes, since where the rays start must
            // not change the load on a tyre.
            EXPECT_NEAR(t.compression(), 0.20374f, 0.005f);
            EXPECT_TRUE(t.inContact);
            // Drawn where it was placed.
            EXPECT_NEAR(t.position.y, shape.tyre.y, 0.005f);
        });
        // The next shape is placed at the same spot, so this car has to be gone first.
        car->destroyAndRelease();
    }
}

TEST_F(TyreTest, SidewaysSlideStopsAtAnyYaw) {
    // At 45 degrees the side axis has a zero component sum; the tyres must grip as at 0.
    for (const float yaw : {0.0f, MV_PI / 4, -MV_PI / 4, 0.3f}) {
        SCOPED_TRACE(yaw);
        mvCar* car = makeCar({0, REST_HEIGHT, 0});
        const mvQuaternion turn(yaw, mvVector3(0, 1, 0));
        car->setOrientation(turn);
        // The car's own side direction in world space. Speed and distance are measured along it,
        // which makes the limits below the same for each yaw.
        const mvVector3 side = turn.rotate(mvVector3(1, 0, 0));
        car->setVelocity(side * 3);
        run(0.5f);
        const mvVector3 moved = car->position;
        // Without grip the car would have slid 3 * 0.5 = 1.5 by now.
        EXPECT_LT(std::fabs(moved.dot(side)), 0.6f);
        run(1.5f);
        // The second look, after 2 in all, tells a stop from a slow creep: the speed is nearly
        // gone and the distance still keeps to the first limit.
        EXPECT_LT(car->velocity.length(), 0.15f);
        EXPECT_LT(std::fabs(car->position.dot(side)), 0.6f);
        car->destroyAndRelease();
    }
}

TEST_F(TyreTest, RollingLosesOnlyTheBodyDamping) {
    mvCar* car = makeCar({0, REST_HEIGHT, 0});
    car->setVelocity({0, 0, -10});
    run(3);
    // Starting from 10, the lower bound fails if the tyres brake a rolling car, and the upper one
    // fails if nothing slows it at all.
    EXPECT_GE(car->speed, 9.55f);
    EXPECT_LE(car->speed, 9.9f);
    EXPECT_NEAR(car->position.x, 0, 0.01f);
}

TEST_F(TyreTest, TyreCountWritesTheWeightShareAndReadsTheList) {
    mvCar* car = makeCar({0, TALL_CAR.restHeight, 0}, {0, 0, 0, 0}, nullptr, TALL_CAR);
    set(*car, "tyreCount", makeVInt(6));
    // Writing and reading the property touch different things: the write sets the number the
    // weight is divided by, the read counts the tyres in the list. So 6 goes in and 4 comes out.
    EXPECT_EQ(car->sharedTyreCount, 6);
    EXPECT_EQ(result(*car, "tyreCount")->toInt(), 4);
    // 0 or less shares the weight among the tyres in the list, at least one.
    for (const int32_t shared : {0, -3}) {
        car->sharedTyreCount = shared;
        EXPECT_EQ(car->weightShareCount(), 4);
        mvTyre* t = tyre(*car, 0);
        // The field was set directly, so the rest pose is computed again by hand. A division by a
        // share count of 0 would show up as a height that is not finite.
        t->computeRestPose();
        EXPECT_TRUE(std::isfinite(t->restPosition.y));
        // With four tyres sharing the weight the height is 0.79626 * 0.5 - 1, about -0.6019.
        EXPECT_NEAR(t->restPosition.y, (1 - 0.20374f) * 0.5f - 1, 1e-3f);
    }
    auto* bare = new mvCar(world);
    bare->attachToOwner();
    // With no tyres at all the count is still 1, so it can be used as a divisor.
    EXPECT_EQ(bare->weightShareCount(), 1);
}

TEST_F(TyreTest, SuspensionAndFrictionTakeExactCounts) {
    mvCar* car = makeCar({0, TALL_CAR.restHeight, 0}, {0, 0, 0, 0}, nullptr, TALL_CAR);
    mvTyre* t = tyre(*car, 0);
    std::vector<std::string> events;
    for (const char* name : {"setSuspension", "setFriction"})
        t->addEventHandler(name, handler([&events, name](const mvArgList& args, mvVariant*) {
            events.push_back(std::string(name) + " " + std::to_string(args.size()));
            return nullptr;
        }));
    // Four arguments instead of five, and two instead of three: neither call reaches the tyre's
    // own method, both go to the handlers, and springLinear keeps its 10000.
    call(*t, "setSuspension", {1, 2, 3, 4});
    call(*t, "setFriction", {1, 2});
    EXPECT_EQ(events, (std::vector<std::string>{"setSuspension 4", "setFriction 2"}));
    EXPECT_EQ(t->springLinear, 10000);
    call(*t, "setSuspension", {20000, 0, 1000, 1, 0});
    call(*t, "setFriction", {2, 3, 4});
    // Still two events: calls with the exact count are handled by the tyre and not passed on to
    // the handlers.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(t->springLinear, 20000);
    EXPECT_EQ(t->springQuadratic, 0);
    EXPECT_EQ(t->suspensionLength, 1);
    EXPECT_EQ(t->grip, 2);
    EXPECT_EQ(t->frictionC, 4);
    // A linear spring rests at weight / springLinear: 2452.5 / 20000.
    EXPECT_NEAR(t->restPosition.y, (1 - 0.122625f) * 1 - 0.5f - 0.5f, 1e-4f);
    EXPECT_EQ(t->ray()->localDirections[0].y, -1);
    set(*t, "flags", makeVInt(5));
    EXPECT_EQ(result(*t, "flags")->toInt(), 5);
}

TEST_F(TyreTest, WheelHangsAtMinCompressionAndSteersBackwardBehind) {
    mvCar* car = makeCar({0, 5, 0});
    car->stop();  // no casts: the compressions are set by hand
    mvTyre* front = tyre(*car, 0);
    mvTyre* rear = tyre(*car, 2);
    // A compression of 0.05 lies below the minimum of 0.1. The wheel is therefore drawn at 0.1 and
    // counts as off the ground, although the compression is above zero.
    front->minCompression = 0.1f;
    front->ray()->compression = 0.05f;
    front->steerAngle = 0.2f;
    rear->steerAngle = 0.2f;
    car->update(1.0f / SECOND);
    EXPECT_FALSE(front->inContact);
    // With the minimum used, the wheel sits 0.5 - 0.9 * 0.5 = 0.05 above its rest position. At
    // 0.15 further down it is 0.5 - 0.85 * 0.5 = 0.075.
    EXPECT_NEAR(front->position.y, front->restPosition.y + 0.5f - 0.9f * 0.5f, 1e-6f);
    // Both tyres got the same steer angle of 0.2, yet they turn opposite ways: the front one by
    // -0.2 about y, the rear one by +0.2.
    const mvQuaternion frontTurn(-0.2f, mvVector3(0, 1, 0));
    const mvQuaternion rearTurn(0.2f, mvVector3(0, 1, 0));
    EXPECT_NEAR(front->orientation.y, frontTurn.y, 1e-6f);
    EXPECT_NEAR(rear->orientation.y, rearTurn.y, 1e-6f);
    // Above the minimum the measured compression is used as it is, and the wheel counts as
    // touching.
    front->ray()->compression = 0.15f;
    car->update(1.0f / SECOND);
    EXPECT_TRUE(front->inContact);
    EXPECT_NEAR(front->position.y, front->restPosition.y + 0.5f - 0.85f * 0.5f, 1e-6f);
}

TEST_F(TyreTest, LoadedModelGivesWidthAndRadius) {
    mvCar* car = makeCar({0, TALL_CAR.restHeight, 0}, {0, 0, 0, 0}, nullptr, TALL_CAR);
    mvTyre* t = tyre(*car, 1);
    // A quarter turn about z brings the model's y axis onto x, where the axle belongs. The size
    // has to be taken from the turned bounds: 2 * 0.15 = 0.3 for the width.
    t->setOrientation(mvQuaternion(MV_PI / 2, mvVector3(0, 0, 1)));
    // A wheel modelled along y (0.3 wide, radius 0.4), laid on its side by the orientation.
    t->meshBounds = {{-0.4f, -0.15f, -0.4f}, {0.4f, 0.15f, 0.4f}};
    // Called by hand, since the bounds were filled in directly and no model is loaded. It also
    // keeps the current orientation as the base orientation.
    t->onLoaded();
    EXPECT_NEAR(t->width, 0.3f, 1e-5f);
    EXPECT_NEAR(t->radius, 0.4f, 1e-5f);
    EXPECT_NEAR(t->baseOrientation.z, t->orientation.z, 1e-6f);
    // The ray starts 0.4 widths outward (x > 0 here).
    EXPECT_NEAR(t->ray()->localStarts[0].x, 0.8f + 0.12f, 1e-5f);
}

TEST_F(TyreTest, TyreOutsideATyreVehicleIsInert) {
    auto* plain = new mvVehicle(world);
    plain->attachToOwner();
    mvTyre* loose = makeTyre(plain, {1, 2, 3});
    mvTyre* rooted = makeTyre(&root, {1, 2, 3});
    // A plain vehicle and the root are equally unfit as owners: in both cases the tyre has neither
    // a ray nor a vehicle.
    for (mvTyre* t : {loose, rooted}) {
        EXPECT_EQ(t->ray(), nullptr);
        EXPECT_EQ(t->vehicle(), nullptr);
        call(*t, "setSuspension", {1, 2, 3, 4, 5});
        // The constants are stored even without a ray, and the update then leaves the tyre at its
        // placed height of 2.
        EXPECT_EQ(t->springLinear, 1);
        t->update(0.01f);
        EXPECT_EQ(t->position.y, 2);
        EXPECT_FALSE(t->inContact);
    }
}

TEST_F(TyreTest, RaysAreCastOnlyUnderTheWorldWhileActive) {
    mvCar* away = makeCar({0, REST_HEIGHT, 0}, {0, 0, 0, 0}, &root);
    EXPECT_FALSE(away->registered);
    mvCar* car = makeCar({10, REST_HEIGHT, 0});
    EXPECT_TRUE(car->registered);
    // The world lists the car as one entry, not one for each of its four rays.
    EXPECT_EQ(world->rayObjects().size(), 1u);
    // Taken out and put back, it casts again once woken.
    car->setOwner(&root);
    // Leaving the world takes the car off the list at once. Coming back is followed by activate,
    // and the compression measured after the run shows that the rays are cast again.
    EXPECT_FALSE(car->registered);
    car->setOwner(world);
    car->activate();
    EXPECT_EQ(world->rayObjects().size(), 1u);
    run(0.1f);
    EXPECT_GT(tyre(*car, 0)->compression(), 0.1f);
    car->stop();
    EXPECT_TRUE(world->rayObjects().empty());
    // Stopping only takes the car off the world's list; it keeps its rays for the next time it
    // wakes.
    EXPECT_EQ(car->rays.size(), 4u);
}

TEST_F(TyreTest, TyresLeaveAndJoinWithTheirRays) {
    mvCar* a = makeCar({0, REST_HEIGHT, 0});
    mvCar* b = makeCar({10, REST_HEIGHT, 0});
    mvTyre* moved = tyre(*a, 3);
    // The ray moves with its tyre: each car must have as many rays as tyres after the move, 3 here
    // and 5 there.
    moved->setOwner(b);
    EXPECT_EQ(a->tyreCount(), 3);
    EXPECT_EQ(a->rays.size(), 3u);
    EXPECT_EQ(b->tyreCount(), 5);
    EXPECT_EQ(b->rays.size(), 5u);
    EXPECT_EQ(moved->vehicle(), b);
    tyre(*b, 0)->destroyAndRelease();
    EXPECT_EQ(b->tyreCount(), 4);
    EXPECT_EQ(b->rays.size(), 4u);
    run(0.05f);
    // Deleting a vehicle takes its tyres and rays; a tyre deleting its vehicle in "delete" too.
    mvTyre* last = tyre(*a, 2);
    // The handler deletes b while a is being taken down, so one call removes both cars. The
    // world's list must end up empty and the next run must find nothing left of them.
    last->addEventHandler("delete", handler([b](const mvArgList&, mvVariant*) {
        b->destroyAndRelease();
        return nullptr;
    }));
    a->destroyAndRelease();
    EXPECT_TRUE(world->rayObjects().empty());
    run(0.05f);
}

TEST_F(TyreTest, MasslessMirrorGetsNoForces) {
    mvCar* car = makeCar({0, REST_HEIGHT, 0});
    run(0.1f);
    // One zero component is enough to count as massless, even with the other two set.
    car->inertia = {0, 1, 1};
    // Any force left from the run is cleared, so what is read afterwards was added by this update
    // alone.
    car->force = {};
    car->update(1.0f / SECOND);
    EXPECT_TRUE(car->force.isZero());
    EXPECT_TRUE(car->torque.isZero());
}

// ---- network state ----

std::vector<uint8_t> stateOf(mvTyreVehicle& vehicle) {
    std::vector<uint8_t> out(255);
    int32_t length = 0;
    vehicle.writeState(out.data(), &length, 7);
    out.resize(size_t(length));
    return out;
}

TEST_F(TyreTest, StateIsOneCompressionBytePerTyreThenTheBody) {
    mvCar* car = makeCar({1, 2, 3});
    // Stopped, the car casts no rays, so the compressions set by hand are still there when the
    // state is written.
    car->stop();
    const std::array<float, 4> compressions = {0, 0.5f, 1, 0.999f};
    for (int i = 0; i < 4; ++i) tyre(*car, i)->ray()->compression = compressions[size_t(i)];
    const std::vector<uint8_t> state = stateOf(*car);
    ASSERT_EQ(state.size(), 4u + 21u);
    // The scaling by 255 cuts off and does not round: 0.5 gives 127.5 and is stored as 0x7F, 0.999
    // gives 254.7 and is stored as 0xFE.
    EXPECT_EQ(std::vector<uint8_t>(state.begin(), state.begin() + 4), (std::vector<uint8_t>{0x00, 0x7F, 0xFF, 0xFE}));
    std::vector<uint8_t> body(255);
    int32_t bodyLength = 0;
    // The qualified call writes the body part alone, which must match the 21 bytes that follow the
    // four tyre bytes.
    car->mvPhysObj::writeState(body.data(), &bodyLength, 7);
    EXPECT_EQ(std::vector<uint8_t>(state.begin() + 4, state.end()), std::vector<uint8_t>(body.begin(), body.begin() + 21));

    // Round trip to a mirror without a mass.
    auto* mirror = new mvCar(world);
    mirror->attachToOwner();
    for (int i = 0; i < 4; ++i) makeTyre(mirror, {0, 0, 0});
    mirror->readState(state.data(), int32_t(state.size()), 0.1f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tyre(*mirror, i)->compression(), float(state[size_t(i)]) / 255) << i;
    // The received pose is not applied at once but becomes the target of the interpolation. It is
    // set by hand below, so that writing the mirror's state can give the same bytes again.
    ASSERT_TRUE(mirror->netInterpolation);
    EXPECT_EQ(mirror->netInterpolation->toPosition.distance(car->position), 0);
    mirror->setPosition(mirror->netInterpolation->toPosition);
    mirror->setOrientation(mirror->netInterpolation->toOrientation);
    EXPECT_EQ(stateOf(*mirror), state);
}

TEST_F(TyreTest, ReadStateStaysWithinItsLength) {
    mvCar* car = makeCar({1, 2, 3});
    car->stop();
    std::vector<uint8_t> state = stateOf(*car);
    // A value other than 0 makes it visible whether the first tyre byte was read.
    state[0] = 200;
    auto* mirror = new mvCar(world);
    mirror->attachToOwner();
    for (int i = 0; i < 4; ++i) makeTyre(mirror, {0, 0, 0});
    // Each length gets a copy of exactly that many bytes, so ASan sees any read beyond.
    for (const int32_t length : {-1, 0, 3, 4, 18, 25}) {
        SCOPED_TRACE(length);
        // Compression and interpolation are reset for each length, so one round's result cannot
        // pass for the next one's.
        tyre(*mirror, 0)->ray()->compression = 0;
        mirror->netInterpolation.reset();
        std::vector<uint8_t> bytes(state.begin(), state.begin() + std::max(length, 0));
        mirror->readState(bytes.empty() ? nullptr : bytes.data(), length, 0.1f);
        // The four tyre bytes count once all are present, even if the body is cut short, as with 4
        // and 18. The body needs its full 21 bytes, so only 25 sets the interpolation.
        EXPECT_EQ(tyre(*mirror, 0)->compression(), length >= 4 ? 200.0f / 255 : 0.0f);
        EXPECT_EQ(mirror->netInterpolation != nullptr, length == 25);
    }
}

} // namespace
