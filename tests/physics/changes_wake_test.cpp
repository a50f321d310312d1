// Whatever a script changes of a body, a rope or a shape moves the bodies that the change moves
// or unloads, from whatever handler makes it: the body's own "stop", the "stop" of the crate tied
// to it (while their group is being put to rest), an untied neighbour's "stop", a timer, or a
// contact. A crate moved or pushed by its partner's "stop" handler stayed frozen in the air (the
// pass that put their group to rest stopped it after the handler ran), a straight rope tied again
// shorter or a new taut one made in a "stop" handler left its crate at rest under a 5,000 N pull,
// a crate whose mass grew hung on as before (also when a script wrote it in place, "mass *= 20"),
// and a shelf reshaped smaller, a ball given a smaller radius, or the static sphere under it given
// one, and the world's gravity or water level changed, woke nothing; nor did a rope moved out of
// the tree, which pulls no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "physicsTesting.h"
#include "ropeTesting.h"

namespace {

using Kind = RopeKind;
enum class Change {
    Moved, Turned, Pushed, Spun, SpeedWritten, Weighed, WeighedInPlace, Shortened, Slackened, NewRope, ShelfReshaped,
    BallShrunk, KnobShrunk, GravityTilted, WaterRaised, RopeDetached
};
enum class Place { OwnStop, PartnerStop, NeighbourStop, Timer, Contact };
// The crate the change acts on: the lower one of the hanging pair, or the upper one. A reshaped
// shelf acts on the crate lying on it, a shrunk ball or the knob under it on the ball.
enum class Target { Lower, Upper };

const std::vector<Change> EVERY_CHANGE = {Change::Moved,     Change::Turned,       Change::Pushed,
                                          Change::Spun,      Change::SpeedWritten, Change::Weighed,
                                          Change::WeighedInPlace, Change::Shortened, Change::Slackened,
                                          Change::NewRope,   Change::ShelfReshaped, Change::BallShrunk,
                                          Change::KnobShrunk, Change::GravityTilted, Change::WaterRaised,
                                          Change::RopeDetached};
const std::vector<Place> EVERY_PLACE = {Place::OwnStop, Place::PartnerStop, Place::NeighbourStop, Place::Timer,
                                        Place::Contact};

// Whether the change acts on a body of the hanging pair (and so wakes its partner).
bool onThePair(Change change) {
    return change != Change::ShelfReshaped && change != Change::BallShrunk && change != Change::KnobShrunk;
}

struct WakeTable {
    std::vector<Kind> kinds;
    std::vector<Change> changes;
    std::vector<Place> places;
    std::vector<Target> targets;
    std::vector<int> rates;
};

std::string nameOf(Kind kind, Change change, Place place, Target target, int fps) {
    const char* changes[] = {"moved 1 m aside",        "turned 45 degrees",  "pushed at 3 m/s",
                             "spun at 3 rad/s",        "given vx 3",         "made 20 kg",
                             "made 20 kg in place (mass *= 20)",
                             "its rope tied again 0.5 m shorter", "its rope made 100 times slacker",
                             "tied by a new taut rope 3 m aside",
                             "its shelf reshaped 0.4 m lower", "shrunk to a radius of 0.2 m",
                             "on a static knob shrunk to a radius of 0.5 m",
                             "under the world's gravity tilted 17 degrees", "under the water level raised to 20 m",
                             "its rope moved out of the tree"};
    const char* places[] = {"its own stop handler", "its partner's stop handler", "a neighbour's stop handler",
                            "a timer", "a contact handler"};
    const std::string who = change == Change::ShelfReshaped ? "the shelved crate"
                            : !onThePair(change)            ? "the ball"
                            : target == Target::Lower       ? "the lower crate"
                                                            : "the upper crate";
    return who + " " + changes[int(change)] + " from " + places[int(place)] + ", " +
           (kind == Kind::Chain ? "chains, " : "straight ropes, ") + std::to_string(fps) + " frames/s";
}

// How far a corner of the body must go within the second after the change. Pushed, the upper
// crate swings no more than 0.16 m on its short rope with the lower one under it; a change that
// is lost moves nothing at all.
float leastMove(Change change) {
    switch (change) {
    case Change::Pushed:
    case Change::SpeedWritten: return 0.1f;
    case Change::Shortened:
    case Change::NewRope:
    case Change::ShelfReshaped:
    case Change::BallShrunk:
    case Change::KnobShrunk:
    case Change::RopeDetached: return 0.2f;
    case Change::Weighed:
    case Change::WeighedInPlace: return 0.01f;
    case Change::WaterRaised: return 0.2f;
    default: return 0.05f;
    }
}

mvVector3 corner(const mvPhysObj& body) { return body.position + body.orientation.rotate({0.5f, 0.5f, 0.5f}); }

class ChangesWake : public PhysicsTest {
protected:
    void moves(Kind kind, Change change, Place place, Target target, int fps);
    void movesEach(const WakeTable& t) {
        everyCombination(
            [&](Kind kind, Change change, Place place, Target target, int fps) {
                // Only the crate on the shelf lies on it, and the ball on the knob.
                if (onThePair(change) || target == Target::Lower) moves(kind, change, place, target, fps);
            },
            t.kinds, t.changes, t.places, t.targets, t.rates);
    }
};

// Two 1 kg crates of 1 m hang one under the other, the upper one from a world point 10 m up; a
// third lies on the ground beside them (the neighbour), a fourth on a static shelf 2 m high, and a
// ball of radius 0.5 m on the top of a static sphere (the knob) of radius 1 m further on. At
// the place of the row, once, the change is made; within the second after it the body it acts
// on moves, and a crate tied to it is awake in the frame after it.
void ChangesWake::moves(Kind kind, Change change, Place place, Target target, int fps) {
    const std::string what = nameOf(kind, change, place, target, fps);
    const float frame = 1.0f / float(fps);
    mvPhysics* world = makeWorld();
    world->stepTime = 0.002f;
    staticBox(world, {0, -0.5f, 0}, {100, 1, 100});
    mvBaseRope* upperRope = makeRope(kind, world);
    mvBaseRope* lowerRope = makeRope(kind, world);
    mvStaticObj* shelf = staticBox(world, {-5, 1, 0}, {2, 2, 2});
    RecordingBody* upper = box(world, {0, 8.9f, 0}, {1, 1, 1}, 1, "upper");
    RecordingBody* lower = box(world, {0, 7.4f, 0}, {1, 1, 1}, 1, "lower");
    RecordingBody* neighbour = box(world, {5, 0.5f, 0}, {1, 1, 1}, 1, "neighbour");
    RecordingBody* shelved = box(world, {-5, 2.5f, 0}, {1, 1, 1}, 1, "shelved");
    RecordingBody* dropped = box(world, {10, 0.6f, 0}, {1, 1, 1}, 1, "dropped");
    auto* knob = new mvStaticObj(world);
    knob->attachToOwner();
    callWith(*knob, "genMeshEllipsoid", {2, 2, 2, 8});
    callWith(*knob, "setPosition", {15, 0, 0});
    RecordingBody* rolled = ball(world, {15, 1.5f, 0}, 0.5f, 1, "rolled");
    world->update(frame);
    tieRope(upperRope, nullptr, {0, 10, 0}, upper, {0, 0.5f, 0}, 0);
    tieRope(lowerRope, upper, {0, -0.5f, 0}, lower, {0, 0.5f, 0}, 0);
    for (RecordingBody* body : {upper, lower, neighbour, shelved, rolled}) activate(body);

    RecordingBody* body = change == Change::ShelfReshaped ? shelved
                          : !onThePair(change)            ? rolled
                          : target == Target::Lower       ? lower
                                                          : upper;
    RecordingBody* partner = target == Target::Lower ? upper : lower;
    mvBaseRope* holding = body == lower ? lowerRope : upperRope;
    bool made = false;
    mvVector3 from;
    const auto make = [&]() {
        if (made) return;
        made = true;
        const float tension = 0.5f * holding->tightness;
        const mvVector3 at = body->position;
        switch (change) {
        case Change::Moved: callWith(*body, "setPosition", {at.x + 1, at.y, at.z}); break;
        case Change::Turned: callWith(*body, "setOrientation", {0.785398f, 0, 0, 1}); break;
        case Change::Pushed: callWith(*body, "setVelocity", {3, 0, 0}); break;
        case Change::Spun: callWith(*body, "setRotation", {0, 0, 3}); break;
        case Change::SpeedWritten: set(*body, "vx", makeVFloat(3)); break;
        case Change::Weighed: set(*body, "mass", makeVFloat(20)); break;
        case Change::WeighedInPlace: {
            // As "mass *= 20" writes it: through the value the member gives.
            const ValueRef mass(body->callMethod("mass", nullptr, mvNoArgs));
            mass->setFloat(mass->toFloat() * 20);
            break;
        }
        case Change::Shortened:
            tieRope(holding, body == lower ? static_cast<mvObject*>(upper) : nullptr,
                body == lower ? mvVector3(0, -0.5f, 0) : mvVector3(0, 10, 0), body, {0, 0.5f, 0}, tension);
            break;
        case Change::Slackened: set(*holding, "tightness", makeVFloat(holding->tightness / 100)); break;
        case Change::NewRope:
            tieRope(makeRope(kind, world), body, {0.5f, 0, 0}, nullptr, at + mvVector3(3.5f, 0, 0), tension);
            break;
        case Change::ShelfReshaped: callWith(*shelf, "genMeshBox", {2, 1.2f, 2}); break;
        case Change::BallShrunk: set(*body, "radius", makeVFloat(0.2f)); break;
        case Change::KnobShrunk: set(*knob, "radius", makeVFloat(0.5f)); break;
        case Change::GravityTilted: callWith(*world, "setGravitation", {3, -9.81f, 0}); break;
        case Change::WaterRaised: set(*world, "waterLevel", makeVFloat(20)); break;
        case Change::RopeDetached: set(*holding, "owner", makeVInt(0)); break;
        }
        from = corner(*body);
    };
    const auto onFirst = [&](RecordingBody* source, const char* event) {
        int fired = 0;
        source->addEventHandler(event, handler([&, fired](const mvArgList&, mvVariant*) mutable -> mvVariant* {
            if (++fired == 1) make();
            return nullptr;
        }));
    };
    if (place == Place::OwnStop) onFirst(body, "stop");
    if (place == Place::PartnerStop) onFirst(body == upper ? lower : upper, "stop");
    if (place == Place::NeighbourStop) onFirst(neighbour, "stop");
    if (place == Place::Contact) onFirst(dropped, "contact");
    // A timer acts, and a crate is dropped to the ground, once all of them are at rest.
    const auto allResting = [&]() { return !upper->active && !lower->active && !shelved->active && !rolled->active; };
    bool droppedYet = false;
    for (int f = 0; f < 40 * fps && !made; ++f) {
        world->update(frame);
        if (!allResting()) continue;
        if (place == Place::Timer) make();
        if (place == Place::Contact && !droppedYet) {
            droppedYet = true;
            activate(dropped);
        }
    }
    ASSERT_TRUE(made) << what;
    float farthest = 0;
    bool partnerWoke = false;
    for (int f = 0; f < fps; ++f) {
        world->update(frame);
        if (f == 0) partnerWoke = partner->active;
        farthest = std::max(farthest, (corner(*body) - from).length());
    }
    EXPECT_GT(farthest, leastMove(change)) << what;
    if (onThePair(change)) {
        EXPECT_TRUE(partnerWoke) << what;
    }
    // A rope moved out of the tree is no longer the world's.
    for (mvBaseRope* rope : {upperRope, lowerRope})
        if (!rope->owner()) rope->destroyAndRelease();
    world->destroyAndRelease();
}

// The rows that failed, and one of each other kind, within the sanitizer build's time.
TEST_F(ChangesWake, AChangeMadeAsAHangingPairRestsMovesIt) {
    movesEach({{Kind::Chain, Kind::Straight},
               {Change::Moved, Change::Pushed, Change::Shortened, Change::Slackened, Change::NewRope,
                Change::Weighed, Change::WeighedInPlace, Change::RopeDetached},
               {Place::OwnStop, Place::PartnerStop},
               {Target::Lower},
               {60}});
}

TEST_F(ChangesWake, AChangeMadeLaterMovesIt) {
    movesEach({{Kind::Straight},
               {Change::Weighed, Change::WeighedInPlace, Change::ShelfReshaped, Change::BallShrunk,
                Change::KnobShrunk, Change::GravityTilted, Change::WaterRaised},
               {Place::Timer, Place::Contact},
               {Target::Lower},
               {30}});
}

class LongChangesWake : public ChangesWake {};

TEST_F(LongChangesWake, EveryChangeFromEveryPlaceMovesIt) {
    movesEach({{Kind::Chain, Kind::Straight},
               EVERY_CHANGE,
               EVERY_PLACE,
               {Target::Lower, Target::Upper},
               {30, 60, 144}});
}

} // namespace
