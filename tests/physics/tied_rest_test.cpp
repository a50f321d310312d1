// Bodies that ropes hold, one under another, side by side or tied together on the ground, go to
// rest once and stay at rest, whatever the rope. Crates hanging one under another on straight
// ropes fired "stop" 4 to 9 times in 30 s: the first to stop felt the other's last slow motion
// through their stiff rope, and woke; the crates took turns. Two crates chained together on the
// ground, dragged and let go, crept on for a minute and never rested.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "physics/mvRope.h"
#include "physicsTesting.h"
#include "ropeTesting.h"

namespace {

enum class Kind { Chain, Straight };
// Hanging one under another from a beam; stacked on a post, each tied to what it stands on; in a
// row on the ground, tied face to face, the last one dragged along the row and let go.
enum class Layout { Hanging, OnPost, Dragged };

struct TiedCase {
    Kind kind;
    Layout layout;
    int bodies;
    bool slack;
    float segment;  // a chain's segment length
    float tightness;
    int fps;
    float apart = 1;  // a dragged row's faces apart
};

std::string nameOf(const TiedCase& c) {
    const char* layouts[] = {"hanging from a beam", "stacked on a post", "dragged on the ground"};
    std::string name = std::to_string(c.bodies) + (c.bodies == 1 ? " crate " : " crates ") + layouts[int(c.layout)] +
                       (c.kind == Kind::Chain ? " on chains of segment " + std::to_string(c.segment)
                                              : std::string(" on straight ropes")) +
                       (c.slack ? ", slack" : ", taut");
    return name + ", tightness " + std::to_string(int(c.tightness)) + ", " + std::to_string(c.fps) + " frames/s";
}

// Every combination of the lists (a chain's segments, for a straight rope only the first); the
// dragged row starts at two crates.
struct TiedTable {
    std::vector<Kind> kinds;
    std::vector<Layout> layouts;
    std::vector<int> bodies;
    std::vector<bool> slack;
    std::vector<float> segments;
    std::vector<float> tightnesses;
    std::vector<int> rates;
};

class TiedRest : public PhysicsTest {
protected:
    std::vector<RecordingBody*> tieAndLetGo(mvPhysics* world, const TiedCase& c, float dragSpeed = 3,
                                            int dragSeconds = 3);
    void restsOnce(const TiedCase& c);
    struct Dragged {
        float drift = 0;   // the farthest either crate moved between 5 and 60 s after the drag
        float rested = 0;  // seconds after the drag when the pair last went to rest
    };
    // The pair of crates, their faces `apart` metres apart on a chain of segment 0.25, tightness
    // 10,000, the second dragged away from the first at the speeds for the seconds and let go.
    Dragged dragTheChainedPair(float apart, int fps, const std::vector<float>& speeds, const std::vector<int>& times);
    void restsOnceEach(const TiedTable& t) {
        everyCombination(
            [&](Kind kind, Layout layout, int bodies, bool slack, float segment, float tightness, int fps) {
                // A straight rope has no segments: it runs once, with the first.
                if ((kind == Kind::Chain || segment == t.segments.front()) && (layout != Layout::Dragged || bodies > 1))
                    restsOnce({kind, layout, bodies, slack, segment, tightness, fps});
            },
            t.kinds, t.layouts, t.bodies, t.slack, t.segments, t.tightnesses, t.rates);
    }
};

// The crates (1 kg, 1 m) on their ropes, activated; the last of a dragged row dragged along the row
// at dragSpeed for dragSeconds and let go.
std::vector<RecordingBody*> TiedRest::tieAndLetGo(mvPhysics* world, const TiedCase& c, float dragSpeed,
                                                  int dragSeconds) {
    world->stepTime = 0.002f;
    staticBox(world, {0, -0.5f, 0}, {1000, 1, 1000});
    // The ropes before the crates, as content makes them.
    std::vector<mvBaseRope*> ropes;
    for (int i = 0; i < c.bodies; ++i) {
        mvBaseRope* rope = c.kind == Kind::Chain ? static_cast<mvBaseRope*>(new mvPhysRope(world))
                                                 : new mvStraightRope(world);
        rope->attachToOwner();
        rope->tightness = c.tightness;
        ropes.push_back(rope);
    }
    mvStaticObj* anchor = nullptr;
    if (c.layout == Layout::Hanging) anchor = staticBox(world, {0, 10, 0}, {0.2f, 0.2f, 0.2f});
    if (c.layout == Layout::OnPost) anchor = staticBox(world, {0, 1, 0}, {1, 2, 1});
    std::vector<RecordingBody*> crates;
    for (int i = 0; i < c.bodies; ++i) {
        const float at = float(i);
        const mvVector3 p = c.layout == Layout::Hanging ? mvVector3(0, 8.9f - 1.5f * at, 0)
                            : c.layout == Layout::OnPost ? mvVector3(0, 2.5f + at, 0)
                                                         : mvVector3((1 + c.apart) * at, 0.5f, 0);
        crates.push_back(box(world, p, {1, 1, 1}, 1, std::string(1, char('a' + i))));
    }
    world->update(1.0f / float(c.fps));
    // Hanging: from the beam's underside (or the crate above) to the top; on the post: side to
    // side, 1 m apart; on the ground: face to face, c.apart apart. Slack ropes are 0.1 m longer.
    const mvVector3 top(0, 0.5f, 0), bottom(0, -0.5f, 0), side(0.5f, 0, 0), back(-0.5f, 0, 0);
    const float tension = c.slack ? -0.1f * c.tightness : 0;
    for (int i = 0; i < c.bodies; ++i) {
        mvObject* from = i == 0 ? static_cast<mvObject*>(anchor) : crates[size_t(i - 1)];
        mvVector3 pa = c.layout == Layout::OnPost ? side : bottom, pb = c.layout == Layout::OnPost ? side : top;
        if (i == 0 && c.layout == Layout::Hanging) pa = {0, -0.1f, 0};
        if (i == 0 && c.layout == Layout::OnPost) pa = {0.5f, 0.5f, 0};
        if (c.layout == Layout::Dragged) {
            if (i == 0) continue;
            pa = side;
            pb = back;
        }
        if (auto* chain = dynamic_cast<mvPhysRope*>(ropes[size_t(i)]))
            chain->attach(from, pa, crates[size_t(i)], pb, c.segment, tension);
        else
            static_cast<mvStraightRope*>(ropes[size_t(i)])->attach(from, pa, crates[size_t(i)], pb, tension);
    }
    for (RecordingBody* crate : crates) activate(crate);
    if (c.layout == Layout::Dragged) {
        RecordingBody* last = crates.back();
        for (int frame = 0; frame < dragSeconds * c.fps; ++frame) {
            callWith(*last, "setVelocity", {dragSpeed, last->velocity.y, last->velocity.z});
            world->update(1.0f / float(c.fps));
        }
    }
    return crates;
}

// Each crate fires "stop" once, and is at rest at the end: 30 s after it was let go, 40 s after
// the drag.
void TiedRest::restsOnce(const TiedCase& c) {
    const std::string what = nameOf(c);
    mvPhysics* world = makeWorld();
    const std::vector<RecordingBody*> crates = tieAndLetGo(world, c);
    log.clear();
    const int seconds = c.layout == Layout::Dragged ? 40 : 30;
    for (int frame = 0; frame < seconds * c.fps; ++frame) world->update(1.0f / float(c.fps));
    for (const RecordingBody* crate : crates) {
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "stop " + crate->name)) << crate->name << ", " << what;
        EXPECT_FALSE(crate->active) << crate->name << ", " << what;
    }
    world->destroyAndRelease();
}

// The rows that took turns at rest in the landing before, within the sanitizer build's time.
TEST_F(TiedRest, CratesHangingOneUnderAnotherRestOnce) {
    restsOnceEach({{Kind::Straight}, {Layout::Hanging}, {2, 3}, {false}, {0.25f}, {10000}, {60}});
}

TEST_F(TiedRest, CratesStackedOnAPostAndChainedRestOnce) {
    restsOnceEach({{Kind::Chain}, {Layout::OnPost}, {2}, {true}, {0.25f}, {10000}, {30}});
}

TEST_F(TiedRest, ChainedCratesDraggedOnTheGroundRestOnce) {
    restsOnceEach({{Kind::Chain}, {Layout::Dragged}, {2}, {false}, {0.25f}, {10000}, {60}});
}

// Two crates hanging one under the other, at rest; then the lower one is pushed, or the beam
// moves up 2 cm. Both wake at once, and rest again together, once. Before, the upper crate woke
// only once the lower one's motion pulled it.
TEST_F(TiedRest, TiedCratesWakeTogetherAndRestAgain) {
    for (Kind kind : {Kind::Straight, Kind::Chain}) {
        for (const bool pushed : {true, false}) {
            const std::string what = std::string(kind == Kind::Chain ? "chains, " : "straight ropes, ") +
                                     (pushed ? "the lower crate pushed" : "the beam moved");
            mvPhysics* world = makeWorld();
            world->stepTime = 0.002f;
            staticBox(world, {0, -0.5f, 0}, {100, 1, 100});
            mvBaseRope* ropes[2];
            for (mvBaseRope*& rope : ropes) {
                rope = kind == Kind::Chain ? static_cast<mvBaseRope*>(new mvPhysRope(world)) : new mvStraightRope(world);
                rope->attachToOwner();
            }
            mvStaticObj* beam = staticBox(world, {0, 10, 0}, {0.2f, 0.2f, 0.2f});
            RecordingBody* upper = box(world, {0, 8.9f, 0}, {1, 1, 1}, 1, "upper");
            RecordingBody* lower = box(world, {0, 7.4f, 0}, {1, 1, 1}, 1, "lower");
            world->update(1.0f / 60);
            const auto tie = [](mvBaseRope* rope, mvObject* a, const mvVector3& pa, mvObject* b) {
                if (auto* chain = dynamic_cast<mvPhysRope*>(rope))
                    chain->attach(a, pa, b, {0, 0.5f, 0}, 0.5f, 0);
                else
                    static_cast<mvStraightRope*>(rope)->attach(a, pa, b, {0, 0.5f, 0}, 0);
            };
            tie(ropes[0], beam, {0, -0.1f, 0}, upper);
            tie(ropes[1], upper, {0, -0.5f, 0}, lower);
            activate(upper);
            activate(lower);
            for (int frame = 0; frame < 15 * 60 && (upper->active || lower->active); ++frame) world->update(1.0f / 60);
            ASSERT_FALSE(upper->active || lower->active) << what;
            log.clear();
            if (pushed)
                callWith(*lower, "setVelocity", {0.3f, 0, 0});
            else
                callWith(*beam, "setPosition", {0, 10.02f, 0});
            if (!pushed) world->update(1.0f / 60);
            EXPECT_TRUE(upper->active && lower->active) << what;
            for (int frame = 0; frame < 30 * 60; ++frame) world->update(1.0f / 60);
            for (const RecordingBody* crate : {upper, lower}) {
                EXPECT_EQ(1, std::count(log.begin(), log.end(), "stop " + crate->name)) << crate->name << ", " << what;
                EXPECT_FALSE(crate->active) << crate->name << ", " << what;
            }
            world->destroyAndRelease();
        }
    }
}

// Two crates hanging one under the other from a beam, at rest; the lower rope (tightness 10,000)
// is disabled, the lower crate falls 6.9 m to the ground and is enabled again 4 s later. The rope
// takes the crate back up to where it hung, no faster than the crate fell, and the pair rests
// again there. Enabled again as a spring stretched by metres, a straight rope flung the pair at
// 400 m/s and a chain its crate at 150 m/s.
TEST_F(TiedRest, ARopeEnabledAgainBringsItsCrateBackNoFasterThanItFell) {
    for (const RopeKind kind : {RopeKind::Straight, RopeKind::Chain}) {
        for (const int fps : {30, 60, 144}) {
            const std::string what = std::string(kind == RopeKind::Chain ? "chain, " : "straight rope, ") +
                                     std::to_string(fps) + " frames/s";
            const float frame = 1.0f / float(fps);
            mvPhysics* world = makeWorld();
            world->stepTime = 0.002f;
            staticBox(world, {0, -0.5f, 0}, {100, 1, 100});
            mvBaseRope* ropes[2] = {makeRope(kind, world), makeRope(kind, world)};
            mvStaticObj* beam = staticBox(world, {0, 10, 0}, {0.2f, 0.2f, 0.2f});
            RecordingBody* upper = box(world, {0, 8.9f, 0}, {1, 1, 1}, 1, "upper");
            RecordingBody* lower = box(world, {0, 7.4f, 0}, {1, 1, 1}, 1, "lower");
            world->update(frame);
            tieRope(ropes[0], beam, {0, -0.1f, 0}, upper, {0, 0.5f, 0}, 0);
            tieRope(ropes[1], upper, {0, -0.5f, 0}, lower, {0, 0.5f, 0}, 0);
            activate(upper);
            activate(lower);
            for (int f = 0; f < 15 * fps && (upper->active || lower->active); ++f) world->update(frame);
            ASSERT_FALSE(upper->active || lower->active) << what;
            const float hung = lower->position.y;
            ropes[1]->setEnabled(false);
            for (int f = 0; f < 4 * fps; ++f) world->update(frame);
            const float fall = hung - lower->position.y;
            ASSERT_GT(fall, 6.5f) << what;
            ropes[1]->setEnabled(true);
            float fastest = 0;
            int rested = 0;
            for (int f = 1; f <= 30 * fps; ++f) {
                world->update(frame);
                fastest = std::max({fastest, upper->velocity.length(), lower->velocity.length()});
                if (upper->active || lower->active) rested = f;
            }
            std::printf("%s: at most %.2f m/s after a fall of %.2f m (%.2f m/s), at rest %.2f s after\n", what.c_str(),
                        double(fastest), double(fall), std::sqrt(2 * 9.81 * double(fall)), double(rested) / fps);
            EXPECT_LT(fastest, std::sqrt(2 * 9.81f * fall)) << what;
            EXPECT_FALSE(upper->active || lower->active) << what;
            EXPECT_NEAR(lower->position.y, hung, 0.05f) << what;
            world->destroyAndRelease();
        }
    }
}

// A crate resting on the ground, pulled straight down by 80 N at a point of its top face (a taut
// straight rope from there to an anchor 20 m below): at any distance of that point from the
// middle it stays where it stood. Turned about its middle by the pull, the crate met friction at
// the middle of its underside, which took that turn for a slide and pushed it sideways: in 30 s
// it crept 0.6 to 0.9 m at 0.1 m off the middle and walked 6 to 7 m at 0.3 and 0.45 m.
TEST_F(TiedRest, ACratePressedDownOffItsMiddleStaysWhereItStands) {
    for (const float offset : {0.0f, 0.1f, 0.3f, 0.45f}) {
        for (const int fps : {30, 60, 144}) {
            const std::string what = "pressed " + std::to_string(offset) + " m off the middle, " +
                                     std::to_string(fps) + " frames/s";
            const float frame = 1.0f / float(fps);
            mvPhysics* world = makeWorld();
            world->stepTime = 0.002f;
            staticBox(world, {0, -0.5f, 0}, {100, 1, 100});
            mvBaseRope* rope = makeRope(RopeKind::Straight, world);
            rope->tightness = 100;
            mvStaticObj* anchor = staticBox(world, {offset, -20, 0}, {0.2f, 0.2f, 0.2f});
            RecordingBody* crate = box(world, {0, 0.5f, 0}, {1, 1, 1}, 1, "crate");
            world->update(frame);
            tieRope(rope, anchor, {0, 0, 0}, crate, {offset, 0.5f, 0}, 80 / 20.5f);
            activate(crate);
            const mvVector3 start = crate->position;
            float farthest = 0;
            for (int f = 0; f < 30 * fps; ++f) {
                world->update(frame);
                const mvVector3 d = crate->position - start;
                farthest = std::max(farthest, std::hypot(d.x, d.z));
            }
            std::printf("%s: at most %.4f m from where it stood\n", what.c_str(), double(farthest));
            EXPECT_LT(farthest, 0.005f) << what;
            world->destroyAndRelease();
        }
    }
}

class LongTiedRest : public TiedRest {};

TiedRest::Dragged TiedRest::dragTheChainedPair(float apart, int fps, const std::vector<float>& speeds,
                                                      const std::vector<int>& times) {
    Dragged worst;
    for (const float speed : speeds) {
        for (const int dragged : times) {
            const TiedCase c{Kind::Chain, Layout::Dragged, 2, false, 0.25f, 10000, fps, apart};
            mvPhysics* world = makeWorld();
            const std::vector<RecordingBody*> crates = tieAndLetGo(world, c, speed, dragged);
            std::vector<mvVector3> at5;
            for (int frame = 1; frame <= 60 * fps; ++frame) {
                world->update(1.0f / float(fps));
                if (frame == 5 * fps)
                    for (const RecordingBody* crate : crates) at5.push_back(crate->position);
                const auto awake = [](const RecordingBody* b) { return b->active; };
                if (std::any_of(crates.begin(), crates.end(), awake))
                    worst.rested = std::max(worst.rested, float(frame) / float(fps));
            }
            for (size_t i = 0; i < crates.size(); ++i)
                worst.drift = std::max(worst.drift, crates[i]->position.distance(at5[i]));
            world->destroyAndRelease();
        }
    }
    return worst;
}

// One drag of the pair whose faces are 2 m apart (the chain's weight hangs through the ground on
// the crates' faces), within the sanitizer build's time: it rests within 5 s. It crawled on for
// tens of seconds.
TEST_F(TiedRest, ALongerDraggedChainedPairComesToRest) {
    const Dragged d = dragTheChainedPair(2, 60, {3}, {3});
    EXPECT_LT(d.rested, 5.0f);
    EXPECT_LT(d.drift, 0.01f);
}

// The pair of crates with their faces 1, 2 and 3 m apart on a chain of segment 0.25, tightness
// 10,000, the second dragged away from the first at 2 to 4 m/s for 2 to 4 s and let go: how far
// either crate moves between 5 and 60 s after the drag, and when the pair last went to rest
// (seconds after the drag): it rests within 5 s and stays. With the faces 2 or 3 m apart it crawled
// on at 0.2 to 0.4 m/s and rested only after 29 s to more than a minute; with 1 m, at 144 frames
// a second, it crept on for up to 19 s.
TEST_F(LongTiedRest, TheDraggedChainedPairComesToRest) {
    for (const float apart : {1.0f, 2.0f, 3.0f}) {
        for (const int fps : {30, 60, 144}) {
            const Dragged d = dragTheChainedPair(apart, fps, {2, 3, 4}, {2, 3, 4});
            std::printf("dragged chained pair, faces %.0f m apart, %d frames/s: up to %.3f m between 5 and 60 s, "
                        "all at rest from %.2f s\n",
                        double(apart), fps, double(d.drift), double(d.rested));
            const std::string what = std::to_string(apart) + " m, " + std::to_string(fps) + " frames/s";
            EXPECT_LT(d.drift, 0.01f) << what;
            EXPECT_LT(d.rested, 5.0f) << what;
        }
    }
}

TEST_F(LongTiedRest, TiedCratesRestOnceWhateverTheRope) {
    restsOnceEach({{Kind::Chain, Kind::Straight},
               {Layout::Hanging, Layout::OnPost, Layout::Dragged},
               {1, 2, 3},
               {false, true},
               {0.5f, 0.25f},
               {1000, 10000},
               {30, 60, 144}});
}

} // namespace
