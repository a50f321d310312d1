// The car driven by a TestDriver that writes a fixed control buffer: throttle, brake, steering,
// tyres off the ground, controls out of range, the steering angle against speed, the example
// car upright at full lock and full braking, and cars dropped onto the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "carTesting.h"
#include "core/mvBinary.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvPropeller.h"

namespace {

// A driver module that writes the same car controls at every fill.
class TestDriver : public mvModule, public mvDriver {
public:
    TestDriver(mvModule* owner, const std::array<float, 5>& controls) : mvModule(owner), controls(controls) {}
    void fillControls(mvModule*, uint32_t typeCode, uint8_t* buffer, int32_t length, float) override {
        if (typeCode != mvControlType::Car || length != 20) return;
        for (size_t i = 0; i < controls.size(); ++i) storeLittleEndian<float>(buffer + 4 * i, controls[i]);
        ++fills;
    }
    void destroy() override {
        if (!isDestroyed()) leaveVehicle();
        mvModule::destroy();
    }
    std::array<float, 5> controls;
    int fills = 0;
};

constexpr int32_t S = mvTyreFlag::CarSteer;
constexpr int32_t A = mvTyreFlag::CarAccelerate;
constexpr int32_t B = mvTyreFlag::CarBrake;

struct DriveCase {
    const char* name;
    int32_t flags[4];
    std::array<float, 5> controls;  // steering, accelerate, brake, handbrake, unused
    mvVector3 start;                // position
    mvVector3 velocity;
    float seconds;
    std::function<void(mvCar&)> check;
};

class CarDriveTest : public CarTest {
protected:
    void drive(const DriveCase& c) {
        SCOPED_TRACE(c.name);
        mvCar* car = makeCar(c.start, c.flags);
        auto* driver = new TestDriver(&root, c.controls);
        driver->attachToOwner();
        car->setDriver(driver);
        car->setVelocity(c.velocity);
        run(c.seconds);
        EXPECT_GT(driver->fills, 0);
        c.check(*car);
        car->destroyAndRelease();
        driver->destroyAndRelease();
    }
};

TEST_F(CarDriveTest, DrivingTable) {
    const float nan = std::nanf("");
    const mvVector3 ground(0, REST_HEIGHT, 0);
    const DriveCase cases[] = {
        {"throttle on two driven tyres", {0, 0, A, A}, {0, 1, 0, 0, 0}, ground, {}, 1,
         [](mvCar& car) {
             EXPECT_GE(car.speed, 9.7f);
             EXPECT_LE(car.speed, 10.05f);
         }},
        {"brake at rest drives backward", {B, B, 0, 0}, {0, 0, 1, 0, 0}, ground, {}, 1,
         [](mvCar& car) {
             EXPECT_GE(car.speed, -10.05f);
             EXPECT_LE(car.speed, -9.7f);
         }},
        {"steering right-hand positive turns left", {S, S, 0, 0}, {1, 0, 0, 0, 0}, ground, {0, 0, -5}, 0.5f,
         [](mvCar& car) { EXPECT_LT(car.velocity.x, -1); }},
        {"drive and brake cancel", {A | B, A | B, A | B, A | B}, {0, 1, 1, 0, 0}, ground, {}, 1,
         [](mvCar& car) { EXPECT_LT(std::fabs(car.speed), 0.05f); }},
        {"controls sanitised: NaN steering, throttle 5, brake -3", {S, S, A, A}, {nan, 5, -3, nan, nan}, ground, {}, 1,
         [](mvCar& car) {
             EXPECT_GE(car.speed, 9.7f);
             EXPECT_LE(car.speed, 10.05f);
             EXPECT_NEAR(car.position.x, 0, 1e-3f);
             EXPECT_EQ(tyre(car, 0)->steerAngle, 0);
         }},
        {"off the ground: steering but no drive", {S | A, S | A, S | A, S | A}, {1, 1, 0, 0, 0}, {0, 50, 0}, {}, 0.2f,
         [](mvCar& car) {
             EXPECT_FLOAT_EQ(tyre(car, 0)->steerAngle, 0.7f);
             EXPECT_FALSE(tyre(car, 0)->inContact);
             EXPECT_EQ(car.velocity.x, 0);
             EXPECT_EQ(car.velocity.z, 0);
             EXPECT_LT(car.velocity.y, -1);
         }},
        {"steering fades above 8 m/s", {S, S, 0, 0}, {1, 0, 0, 0, 0}, ground, {0, 0, -13}, 2.0f / SECOND,
         [](mvCar& car) { EXPECT_NEAR(tyre(car, 1)->steerAngle, mvCar::steeringAngle(1, car.speed), 1e-4f); }},
    };
    for (const DriveCase& c : cases) drive(c);
}

// The example car (front steered, rear driven, all braked) on flat ground, its up axis
// watched at every sub-step: it stays upright at full lock from 15 m/s, with and without
// throttle, and under full braking from 30 m/s, after which the brake drives it backward.
TEST_F(CarDriveTest, ExampleCarStaysUprightInOrdinaryDriving) {
    struct Manoeuvre {
        const char* name;
        std::array<float, 5> controls;
        float speed;
        float seconds;
        float endSpeedAtMost;
    };
    const Manoeuvre manoeuvres[] = {
        {"full lock at 15 m/s", {1, 0, 0, 0, 0}, 15, 3, 5},
        {"full lock and full throttle at 15 m/s", {-1, 1, 0, 0, 0}, 15, 3, 15},
        {"full braking from 30 m/s", {0, 0, 1, 0, 0}, 30, 1.6f, 0},
    };
    for (const Manoeuvre& m : manoeuvres) {
        SCOPED_TRACE(m.name);
        mvCar* car = makeCar({0, REST_HEIGHT, 0}, {S | B, S | B, A | B, A | B});
        auto* driver = new TestDriver(&root, m.controls);
        driver->attachToOwner();
        car->setDriver(driver);
        car->setVelocity({0, 0, -m.speed});
        float lowestUp = 1;
        for (int i = 0; i < int(m.seconds * SECOND); ++i) {
            world->update(1.0f / SECOND);
            lowestUp = std::min(lowestUp, car->orientation.rotate(mvVector3(0, 1, 0)).y);
        }
        EXPECT_GT(lowestUp, 0.95f) << "tilted by no more than 18 degrees";
        EXPECT_LE(car->speed, m.endSpeedAtMost);
        car->forEachTyre([](mvTyre& t) { EXPECT_TRUE(t.inContact); });
        car->destroyAndRelease();
        driver->destroyAndRelease();
    }
}

class LongCarDriveTest : public CarDriveTest {
protected:
    // Whether the example car with this grip, set going at speed and held at full lock (with
    // full throttle or none) for 3 s, rolls over: its up axis points down at some sub-step.
    bool rollsAtFullLock(float grip, float speed, float throttle) {
        mvCar* car = makeCar({0, REST_HEIGHT, 0}, {S | B, S | B, A | B, A | B});
        car->forEachTyre([grip](mvTyre& t) { t.grip = grip; });
        auto* driver = new TestDriver(&root, {1, throttle, 0, 0, 0});
        driver->attachToOwner();
        car->setDriver(driver);
        car->setVelocity({0, 0, -speed});
        bool rolled = false;
        for (int i = 0; i < 3 * SECOND && !rolled; ++i) {
            world->update(1.0f / SECOND);
            rolled = car->orientation.rotate(mvVector3(0, 1, 0)).y < 0;
        }
        car->destroyAndRelease();
        driver->destroyAndRelease();
        return rolled;
    }
};

// The example car's limits at full lock, by grip and throttle: the speeds tried at which it rolls.
TEST_F(LongCarDriveTest, RollsAtFullLockOnlyWithAHighGrip) {
    const int speeds[] = {6, 8, 10, 12, 15, 20, 25, 30, 35, 40};
    const struct {
        float grip, throttle;
        std::vector<int> rolls;
    } limits[] = {{1.5f, 0, {}},
                  {1.5f, 1, {}},
                  {1.8f, 0, {40}},
                  {1.8f, 1, {12, 15}},
                  {2.1f, 0, {10, 12, 15, 20, 25, 30, 35, 40}},
                  {2.1f, 1, {6, 8, 10, 12, 15, 20, 25, 30, 35, 40}}};
    for (const auto& limit : limits) {
        std::vector<int> rolls;
        for (const int speed : speeds)
            if (rollsAtFullLock(limit.grip, float(speed), limit.throttle)) rolls.push_back(speed);
        std::printf("grip %.1f, throttle %.0f: rolls at full lock at", double(limit.grip), double(limit.throttle));
        for (const int speed : rolls) std::printf(" %d", speed);
        std::printf(" m/s\n");
        EXPECT_EQ(limit.rolls, rolls) << "grip " << limit.grip << ", throttle " << limit.throttle;
    }
}

// Dropped 5 m onto flat ground, a car lands on its wheels or on its belly and drives off: the
// tall car's belly lies below the tops of its tyres' travel, so its rays start at the belly.
TEST_F(CarDriveTest, DroppedCarDrivesOff) {
    for (const CarShape& shape : {EXAMPLE_CAR, TALL_CAR}) {
        SCOPED_TRACE(shape.restHeight);
        mvCar* car = makeCar({0, shape.restHeight + 5, 0}, {0, 0, A, A}, nullptr, shape);
        auto* driver = new TestDriver(&root, {0, 0.5f, 0, 0, 0});
        driver->attachToOwner();
        car->setDriver(driver);
        run(3);
        EXPECT_GT(car->speed, 5);
        driver->controls = {0, 0, 0, 0, 0};
        run(1);
        EXPECT_NEAR(car->position.y, shape.restHeight, 0.05f);
        EXPECT_GT(car->orientation.rotate(mvVector3(0, 1, 0)).y, 0.99f);
        car->forEachTyre([](mvTyre& t) { EXPECT_TRUE(t.inContact); });
        car->destroyAndRelease();
        driver->destroyAndRelease();
    }
}

// A parked car at rest whose tyres, or what pushes it, a script changes or takes away, from the
// car's own "stop" handler or from a timer a second later, goes on from there. Across a 10 degree
// slope, held there sideways by its tyres' grip, it slides down once the grip goes. On level
// ground, with one tyre deleted, switched off or moved to the world it settles on the three left
// (its centre at about 0.445), with all four deleted it lands on its box (0.3); pressed into its
// springs by a rocket engine or a propeller, it rises back to its rest height once the rocket is
// deleted, switched off or moved away, or once the propeller or its engine is deleted. Its tyres'
// settings changed nothing of a car at rest, and a tyre or a rocket taken away left it in the air
// for good, level.
class ParkedCarChanges : public CarTest {
protected:
    enum class Place { OwnStop, Timer };
    // What the parked car gets: nothing more, a rocket engine pressing it down with 5,000 N, or a
    // propeller on an idling engine blowing upward (pressing it down with about 1,800 N).
    enum class Pusher { None, Rocket, Propeller };
    struct Change {
        const char* what;
        bool onSlope;
        Pusher pusher;
        std::function<void(mvCar&, mvModule& pusher, mvModule& engine)> make;
        // Where its centre comes to rest again; on the slope it only has to go 0.2 m within 1 s.
        float restsAt;
    };
    static std::vector<Change> changes();
    void goesOn(const Change& change, Place place, int fps);
    void goesOnEach(const std::vector<std::string>& whats, const std::vector<Place>& places,
                    const std::vector<int>& rates) {
        for (const Change& change : changes())
            if (std::find(whats.begin(), whats.end(), change.what) != whats.end())
                everyCombination([&](Place place, int fps) { goesOn(change, place, fps); }, places, rates);
    }
};

std::vector<ParkedCarChanges::Change> ParkedCarChanges::changes() {
    const auto toWorld = [](mvModule& module) { module.setOwner(module.owner()->owner()); };
    return {
        {"grip 0", true, Pusher::None,
         [](mvCar& car, mvModule&, mvModule&) {
             for (int i = 0; i < 4; ++i) callWith(*tyre(car, i), "setFriction", {0, 0, 0});
         },
         0},
        {"a tyre deleted", false, Pusher::None,
         [](mvCar& car, mvModule&, mvModule&) { tyre(car, 0)->destroyAndRelease(); }, 0.445f},
        {"all four tyres deleted", false, Pusher::None,
         [](mvCar& car, mvModule&, mvModule&) {
             for (int i = 0; i < 4; ++i) tyre(car, 0)->destroyAndRelease();
         },
         0.3f},
        {"a tyre switched off", false, Pusher::None,
         [](mvCar& car, mvModule&, mvModule&) { set(*tyre(car, 0), "enabled", makeVBool(false)); }, 0.445f},
        {"a tyre moved to the world", false, Pusher::None,
         [toWorld](mvCar& car, mvModule&, mvModule&) { toWorld(*tyre(car, 0)); }, 0.445f},
        {"its rocket deleted", false, Pusher::Rocket,
         [](mvCar&, mvModule& rocket, mvModule&) { rocket.destroyAndRelease(); }, REST_HEIGHT},
        {"its rocket switched off", false, Pusher::Rocket,
         [](mvCar&, mvModule& rocket, mvModule&) { set(rocket, "enabled", makeVBool(false)); }, REST_HEIGHT},
        {"its rocket moved to the world", false, Pusher::Rocket,
         [toWorld](mvCar&, mvModule& rocket, mvModule&) { toWorld(rocket); }, REST_HEIGHT},
        {"its propeller deleted", false, Pusher::Propeller,
         [](mvCar&, mvModule& propeller, mvModule&) { propeller.destroyAndRelease(); }, REST_HEIGHT},
        {"its propeller's engine deleted", false, Pusher::Propeller,
         [](mvCar&, mvModule&, mvModule& engine) { engine.destroyAndRelease(); }, REST_HEIGHT},
    };
}

void ParkedCarChanges::goesOn(const Change& change, Place place, int fps) {
    const std::string what = std::string(change.what) + (place == Place::OwnStop ? " by its stop handler, " : " by a timer, ") +
                             std::to_string(fps) + " frames/s";
    const float frame = 1.0f / float(fps);
    const size_t modules = world->children().size();
    mvStaticObj* slope = nullptr;
    if (change.onSlope) {
        slope = staticBox(world, {0, 5, 0}, {20, 1, 20});
        callWith(*slope, "setOrientation", {0.17f, 0, 0, 1});
    }
    mvCar* car = makeCar({0, (change.onSlope ? 5.5f : 0.0f) + REST_HEIGHT, 0});
    mvModule* pusher = car;
    mvModule* engine = car;
    if (change.pusher == Pusher::Rocket) {
        auto* rocket = new mvRocketEngine(car);
        rocket->attachToOwner();
        rocket->direction = {0, -1, 0};
        rocket->power = 5000;
        rocket->setThrottle(1);
        pusher = rocket;
    } else if (change.pusher == Pusher::Propeller) {
        auto* turning = new mvEngine(car);
        turning->attachToOwner();
        auto* propeller = new mvPropeller(car);
        propeller->attachToOwner();
        propeller->setEngine(turning);
        propeller->direction = {0, 1, 0};
        propeller->thrust = 300;
        pusher = propeller;
        engine = turning;
    }
    int stops = 0;
    bool made = false;
    const auto make = [&]() {
        made = true;
        change.make(*car, *pusher, *engine);
    };
    car->addEventHandler("stop", handler([&](const mvArgList&, mvVariant*) -> mvVariant* {
        if (++stops == 1 && place == Place::OwnStop) make();
        return nullptr;
    }));
    for (int f = 0; f < 30 * fps && stops == 0; ++f) world->update(frame);
    ASSERT_EQ(stops, 1) << what;
    for (int f = 0; f < fps && !made; ++f) world->update(frame);
    if (!made) make();
    const mvVector3 parked = car->position;
    if (change.onSlope) {
        for (int f = 0; f < fps; ++f) world->update(frame);
        EXPECT_GT((car->position - parked).length(), 0.2f) << what;
    } else {
        for (int f = 0; f < 30 * fps && stops < 2; ++f) world->update(frame);
        EXPECT_EQ(stops, 2) << what;
        EXPECT_NEAR(car->position.y, change.restsAt, 0.01f) << what;
    }
    std::printf("%s: from y %.3f to %.3f\n", what.c_str(), parked.y, car->position.y);
    for (mvModule* module : {static_cast<mvModule*>(car), static_cast<mvModule*>(slope)})
        if (module) module->destroyAndRelease();
    // What a row moved to the world goes too.
    while (world->children().size() > modules) world->children().back()->destroyAndRelease();
}

// The rows that failed, once each, within the sanitizer build's time.
TEST_F(ParkedCarChanges, AParkedCarWhoseTyresOrPushersAScriptChangesGoesOnFromThere) {
    goesOnEach({"grip 0", "a tyre deleted", "all four tyres deleted"}, {Place::OwnStop}, {60});
    goesOnEach({"a tyre switched off", "its rocket deleted", "its propeller's engine deleted"}, {Place::Timer}, {30});
}

class LongParkedCarChanges : public ParkedCarChanges {};

TEST_F(LongParkedCarChanges, EveryChangeFromEveryPlaceAtEveryRate) {
    std::vector<std::string> every;
    for (const Change& change : changes()) every.push_back(change.what);
    goesOnEach(every, {Place::OwnStop, Place::Timer}, {30, 60, 144});
}

// A parked car (four braked tyres, no driver) at rest on a 6 x 6 lift (a static box or a body
// of mass 0) that a script moves in steps, every sixth frame, sideways, along its nose, up and
// down at 1 and 2 m/s on average for 3 s: it rides the lift as a crate does, within 2 mm of
// where it stood on it, never bouncing on its springs. Its tyres' rays did not count as
// resting on the lift: it stayed where it was and ended 2 m behind, and on steps up and down it
// followed only through its springs. At 30 frames a second it stops between steps; its rays
// then missed the lift in the first sub-step after a step, and it stopped there, left behind.
TEST_F(CarTest, AParkedCarRidesASteppedLift) {
    const struct {
        const char* what;
        int fps;
        mvVector3 velocity;
        bool body;  // the lift is a body of mass 0
    } moves[] = {{"sideways at 1 m/s", 64, {1, 0, 0}, false},
                 {"sideways at 2 m/s", 64, {-2, 0, 0}, false},
                 {"along the nose at 2 m/s", 64, {0, 0, -2}, false},
                 {"up at 1 m/s", 64, {0, 1, 0}, false},
                 {"down at 1 m/s", 64, {0, -1, 0}, false},
                 {"down at 2 m/s, 30 frames a second", 30, {0, -2, 0}, false},
                 {"a body of mass 0, sideways at 2 m/s", 64, {2, 0, 0}, true}};
    float mostFarthest = 0;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.what);
        const float frame = 1.0f / float(move.fps);
        mvVector3 at(0, 9.9f, 0);
        mvObject* lift = move.body ? static_cast<mvObject*>(crate(world, at, {6, 0.2f, 6}, 0))
                                   : staticBox(world, at, {6, 0.2f, 6});
        mvCar* car = makeCar({0, 10 + REST_HEIGHT, 0}, {B, B, B, B});
        for (int f = 0; f < move.fps * 5 / 2; ++f) world->update(frame);
        ASSERT_FALSE(car->active);
        const mvVector3 start = car->position - at;
        float farthest = 0;
        for (int f = 1; f <= 3 * move.fps; ++f) {
            if (f % 6 == 0) {
                at += move.velocity * (6 * frame);
                callWith(*lift, "setPosition", {at.x, at.y, at.z});
            }
            world->update(frame);
            farthest = std::max(farthest, (car->position - at - start).length());
        }
        EXPECT_LT(farthest, 0.002f);
        mostFarthest = std::max(mostFarthest, farthest);
        car->destroyAndRelease();
        lift->destroyAndRelease();
    }
    std::printf("a parked car on a stepped lift: at most %.5f m from its place on it\n",
                double(mostFarthest));
}

// The example car on free wheels at rest on a 6 x 6 static lift that a script moves with
// setPosition every frame: sideways the tyres' grip takes it along, a little behind while it
// catches up; rising, its springs take the rise; along its nose its wheels roll, and it stays
// where it is until the lift has gone from under it, but for the lift's first frame: a start from
// rest is a step, which carries what rests on the lift.
struct LiftRide {
    const char* what;
    mvVector3 velocity;
    float seconds;
    float lag; // the most the car may fall behind its place on the lift (or move along the nose
               // beyond the first frame's step)
};

class CarOnAMovingLift : public CarTest {
protected:
    // The car's largest lag behind its place on the lift, along the lift's motion, and its
    // largest move along that motion.
    std::pair<float, float> ride(const LiftRide& r, int fps) {
        const float frame = 1.0f / float(fps);
        const mvVector3 start(0, 9.9f, 0);
        mvVector3 at = start;
        mvStaticObj* lift = staticBox(world, at, {6, 0.2f, 6});
        mvCar* car = makeCar({0, 10 + REST_HEIGHT, 0});
        for (int f = 0; f < fps * 5 / 2; ++f) world->update(frame);
        const mvVector3 parked = car->position, way = r.velocity.normalized();
        float lag = 0, moved = 0;
        for (int f = 1; f <= int(std::lround(r.seconds * float(fps))); ++f) {
            at = start + r.velocity * (float(f) * frame);
            callWith(*lift, "setPosition", {at.x, at.y, at.z});
            world->update(frame);
            const float carried = (car->position - parked).dot(way);
            lag = std::max(lag, (at - start).dot(way) - carried);
            moved = std::max(moved, std::fabs(carried));
        }
        car->destroyAndRelease();
        lift->destroyAndRelease();
        return {lag, moved};
    }
};

// Sideways at 1 and 2 m/s and up at 2 m/s for 3 s, along the nose at 2 m/s for 0.75 s (1.5 m,
// the rear wheels still on the lift), at 30, 60 and 144 frames a second.
TEST_F(CarOnAMovingLift, GripTakesItSidewaysSpringsTakeARiseWheelsRollAlongTheNose) {
    const LiftRide rides[] = {{"sideways at 1 m/s", {1, 0, 0}, 3, 0.045f},
                              {"sideways at 2 m/s", {-2, 0, 0}, 3, 0.14f},
                              {"up at 2 m/s", {0, 2, 0}, 3, 0.11f},
                              {"along the nose at 2 m/s", {0, 0, -2}, 0.75f, 0.001f}};
    for (const LiftRide& r : rides) {
        const bool alongTheNose = r.velocity.z != 0;
        float most = 0;
        for (const int fps : {30, 60, 144}) {
            const auto [lag, moved] = ride(r, fps);
            const float figure = alongTheNose ? moved - r.velocity.length() / float(fps) : lag;
            EXPECT_LT(figure, r.lag) << r.what << ", " << fps << " frames/s";
            most = std::max(most, figure);
        }
        std::printf("car on a lift moved every frame %s: %s up to %.4f m\n", r.what,
                    alongTheNose ? "moves beyond the first frame's step" : "lags", double(most));
    }
}

// A car at rest on a 20 t slab rides it on its springs when a script lifts the slab at a steady
// 1 or 2 m/s (setting its velocity every sub-step): its belly stays well off the slab from
// half a second on. The springs were cut off once the car rose at 0.8 m/s, however fast the body under it
// rose, so the slab came up through the rays to within 2-3 mm of the belly.
TEST_F(CarTest, ACarRidesARisingBodyOnItsSprings) {
    for (const float speed : {1.0f, 2.0f}) {
        SCOPED_TRACE(speed);
        mvPhysObj* slab = crate(world, {0, 0.2f, 0}, {8, 0.4f, 8}, 20000);
        mvCar* car = makeCar({0, 0.4f + REST_HEIGHT, 0});
        run(3);
        const auto gap = [&] {
            return car->position.y - EXAMPLE_CAR.box.y / 2 - (slab->position.y + 0.2f);
        };
        const float resting = gap();
        float lowest = 1, deepest = 0;
        for (int step = 0; step < 2 * SECOND; ++step) {
            callWith(*slab, "setVelocity", {0, speed, 0});
            steps(world, 1);
            if (step >= SECOND / 2) lowest = std::min(lowest, gap());
            deepest = std::max(deepest, resting - gap());
        }
        std::printf("rising at %.0f m/s: sinks %.4f m into its springs, belly %.4f m off\n", speed,
                    deepest, lowest);
        EXPECT_NEAR(deepest, speed == 1 ? 0.06f : 0.11f, 0.005f);  // the docs' 6 or 11 cm
        EXPECT_GT(lowest, 0.05f);
        car->destroyAndRelease();
        slab->destroyAndRelease();
    }
}

TEST(CarSteering, AngleAgainstSpeed) {
    EXPECT_FLOAT_EQ(mvCar::steeringAngle(1, 0), 0.7f);
    EXPECT_FLOAT_EQ(mvCar::steeringAngle(1, 8), 0.7f);
    EXPECT_FLOAT_EQ(mvCar::steeringAngle(-1, -8), -0.7f);
    EXPECT_FLOAT_EQ(mvCar::steeringAngle(1, 13), 0.35f);
    EXPECT_FLOAT_EQ(mvCar::steeringAngle(0.5f, -13), 0.175f);
}

TEST_F(CarTest, SpeedAlongTheNoseAndDownforce) {
    mvCar* car = makeCar({0, REST_HEIGHT, 0});
    car->setOrientation(mvQuaternion(0.5f, mvVector3(0, 1, 0)));
    const mvVector3 nose = car->orientation.rotate(mvVector3(0, 0, -1));
    car->stop();  // no casts, no integration: one update's own forces
    car->velocity = nose * 6 + mvVector3(0, -1, 0);
    car->update(1.0f / SECOND);
    EXPECT_NEAR(car->speed, 6, 1e-4f);
    // 200 per m/s down the car's own down axis; no tyre is on the ground.
    EXPECT_NEAR(car->force.y, -1200, 1e-2f);
    EXPECT_EQ(result(*car, "speed")->toFloat(), car->speed);
    EXPECT_EQ(car->controls.typeCode, mvControlType::Car);
    EXPECT_EQ(car->controls.lengthInBytes, 20u);
}

TEST_F(CarTest, DriverLeavingKeepsTheLastControls) {
    mvCar* car = makeCar({0, REST_HEIGHT, 0}, {0, 0, A, A});
    auto* driver = new TestDriver(&root, {0, 1, 0, 0, 0});
    driver->attachToOwner();
    car->setDriver(driver);
    run(0.5f);
    driver->destroyAndRelease();
    EXPECT_EQ(car->driver(), nullptr);
    const float before = car->speed;
    run(0.5f);
    EXPECT_GT(car->speed, before + 4);
}

} // namespace
