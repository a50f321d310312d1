// Particle emitters without GL: the shared pool, emission by rate and on demand, the launch of a
// particle and the order of its random numbers, motion and retirement, culling, the points
// prepared for drawing, terms read live through the values they hold, and emitters deleted
// while their own calls run.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/mvRandom.h"
#include "items/effectsTesting.h"
#include "items/mvParticleEmitter.h"
#include "support/mvMathTesting.h"

namespace {

class ParticleEmitters : public EffectsTest {
protected:
    // Made under the fixture's default parent, which has a video device. Tests that need an
    // emitter without one pass another parent to make().
    mvParticleEmitter* emitter() { return make<mvParticleEmitter>(); }
    // A camera at the origin looking along -z, view distance 1000, 60 degrees wide.
    void lookAlongMinusZ() {
        video->eye = {0, 0, 0};
        video->viewVector = {0, 0, -1000};
        video->viewSlope = 0.8f;
    }
    // Valid only for a particle that hasn't been updated since launch, as gravitation and air
    // resistance bend the velocity afterwards.
    static mvVector3 launchDirection(const mvParticle& p) { return p.velocity.normalized(); }
};

// Maps a random number to 0 through 1 with both ends included: 32767 gives exactly 1. The expected
// values below are built from it.
float fraction(int32_t r) {
    return float(r) / 32767.0f;
}

TEST_F(ParticleEmitters, DefaultsEmitStraightUpWithinHalfARadian) {
    mvParticleEmitter* e = emitter();
    EXPECT_TRUE(vectorNear(e->direction, {0, 1, 0}));
    EXPECT_TRUE(vectorNear(e->gravitation, {0, -9.81f, 0}));
    EXPECT_EQ(e->density, 20);
    EXPECT_EQ(e->minSpeed, 3);
    EXPECT_EQ(e->maxSpeed, 10);
    EXPECT_EQ(e->maxAngle, 0.5f);
    EXPECT_EQ(e->minLife, 5);
    EXPECT_EQ(e->maxLife, 7);
    EXPECT_EQ(e->particleAirResist, 0.1f);
    EXPECT_EQ(e->particleBlend, 1);
    EXPECT_EQ(e->scaleEnd, 1000);
    EXPECT_TRUE(e->active);
    EXPECT_FALSE(e->autoemit);
    EXPECT_FALSE(e->sortParticles);
    EXPECT_EQ(e->pointItem(), nullptr);
    // A fixed seed makes the 200 launches the same on each run, so a failure can be repeated.
    mvSrand(11);
    e->instantEmit(200);
    ASSERT_EQ(e->particles().size(), 200u);
    for (const mvParticle* p : e->particles()) {
        const float speed = p->velocity.length();
        EXPECT_TRUE(speed >= 3 - 1e-4f && speed <= 10 + 1e-4f) << speed;
        // Rounding can leave a normalised component slightly above 1, for which acos returns NaN,
        // so it is clamped first. Since the default direction is +y, this is the angle between the
        // launch and the emission direction.
        EXPECT_LE(std::acos(std::clamp(launchDirection(*p).y, -1.0f, 1.0f)), 0.5f + 1e-4f);
        EXPECT_TRUE(p->life >= 5 && p->life <= 7) << p->life;
        EXPECT_EQ(p->colorRange.first, mvColor(255, 255, 255, 255));
    }
}

// Time gathers in an accumulator, and a particle leaves once it exceeds 1 / rate, at most one per
// update. At density 4 the interval is 0.25: the first step only equals it and emits nothing, the
// second reaches 0.5, emits one and leaves 0.25. At rate 100, four steps of 0.02 gather 0.08 and
// pay for four particles at 0.01, so 0.04 remains.
TEST_F(ParticleEmitters, AutomaticEmissionFollowsTheRateOnePerUpdateAtMost) {
    struct Case {
        const char* name;
        float density;
        float term; // a density term of factor 1
        float step;
        std::vector<size_t> counts; // particles after each update
        float accumulator;          // after the updates
    } cases[] = {
        {"density 4 at quarter seconds", 4, 0, 0.25f, {0, 1, 2, 3, 4}, 0.25f},
        {"rate 100 at 0.02 s", 100, 0, 0.02f, {1, 2, 3, 4}, 0.04f},
        {"a negative term outweighs the density", 1, -2, 0.5f, {0, 0, 0}, 0},
        {"rate 0", 0, 0, 0.5f, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mvParticleEmitter* e = emitter();
        e->autoemit = true;
        e->density = c.density;
        // A life far longer than the updates add up to keeps particles from retiring, so the count
        // equals the number emitted.
        e->minLife = e->maxLife = 100;
        if (c.term != 0) e->densityTerms.push_back({1, makeVFloat(c.term)});
        for (size_t count : c.counts) {
            ASSERT_TRUE(e->update(c.step));
            EXPECT_EQ(e->particles().size(), count);
        }
        EXPECT_NEAR(e->emitAccumulator, c.accumulator, 1e-5f);
        e->destroyAndRelease();
    }
}

// The count is per emit position, not a total: 3 at two positions add 6 to the 2 already there.
// Particles are stored position by position, and they start at the scene's offset of 100 in x plus
// the emitter's 10 in y plus the emit position.
TEST_F(ParticleEmitters, InstantEmitGroupsParticlesByEmitPosition) {
    scene->setMatrix(mvMatrix(mvVector3(100, 0, 0)));
    mvParticleEmitter* e = emitter();
    e->setPosition({0, 10, 0});
    e->update(0);
    e->instantEmit(0);
    EXPECT_TRUE(e->particles().empty());
    e->instantEmit(2);
    ASSERT_EQ(e->particles().size(), 2u);
    EXPECT_TRUE(vectorNear(e->particles()[1]->position, {100, 10, 0})); // at the centre

    // Once emit positions are listed they replace the centre, which no longer emits; otherwise
    // there would be three groups and 11 particles.
    e->emitPositions = {{1, 0, 0}, {0, 0, 2}};
    e->instantEmit(3);
    ASSERT_EQ(e->particles().size(), 8u);
    for (size_t i = 2; i < 5; ++i) EXPECT_TRUE(vectorNear(e->particles()[i]->position, {101, 10, 0}));
    for (size_t i = 5; i < 8; ++i) EXPECT_TRUE(vectorNear(e->particles()[i]->position, {100, 10, 2}));

    // Nothing without a video device.
    mvParticleEmitter* lone = make<mvParticleEmitter>(root.get());
    lone->instantEmit(5);
    lone->autoemit = true;
    lone->update(1);
    EXPECT_TRUE(lone->particles().empty());
}

// The limit applies to count times positions, with no positions counting as one. 32769 at two
// positions is 65538 and just over 65536. INT32_MAX at three positions doesn't fit in 32 bits, so
// a wrapped product could slip under the limit. A refused batch emits nothing, not a shortened
// batch.
TEST_F(ParticleEmitters, BatchesPastTheLimitAreRefusedWhole) {
    mvParticleEmitter* e = emitter();
    const struct {
        int32_t count;
        size_t positions;
    } refused[] = {{int32_t(mvParticleEmitter::MAX_BATCH) + 1, 0}, {INT32_MAX, 0},
                   {int32_t(mvParticleEmitter::MAX_BATCH / 2) + 1, 2}, {INT32_MAX, 3}};
    for (const auto& c : refused) {
        e->emitPositions.assign(c.positions, mvVector3());
        e->instantEmit(c.count);
        EXPECT_TRUE(e->particles().empty()) << c.count << " at " << c.positions;
    }
    EXPECT_EQ(runner->messages(), std::vector<std::string>(4, "Particle batch too large (limit is 65536 particles)"));
    e->emitPositions.clear();
    // A refusal leaves the emitter usable: a batch within the limit is emitted as usual
    // afterwards.
    e->instantEmit(2);
    EXPECT_EQ(e->particles().size(), 2u);
}

// The order of draws is part of the behaviour, since the same seed must give the same effect. The
// test draws six numbers, reseeds, launches a particle and predicts each property from its number.
// Swapping two draws inside the launch would break these checks.
TEST_F(ParticleEmitters, RandomNumbersAreDrawnAsSpeedTiltRollLifeRange) {
    mvParticleEmitter* e = emitter();
    e->minSpeed = 1, e->maxSpeed = 2;
    e->minAngle = 0, e->maxAngle = 1;
    e->minLife = 10, e->maxLife = 20;
    e->colorRanges = {{mvColor(255, 0, 0, 255), mvColor(0, 0, 0, 0)},
                      {mvColor(0, 255, 0, 255), mvColor(0, 0, 0, 0)},
                      {mvColor(0, 0, 255, 255), mvColor(0, 0, 0, 0)}};
    for (uint32_t seed : {1u, 2u, 99u}) {
        SCOPED_TRACE(seed);
        mvSrand(seed);
        int32_t r[6];
        for (int32_t& value : r) value = mvRand();
        mvSrand(seed);
        // newParticle() hands the particle to the caller without adding it to the emitter's list,
        // so the test returns it to the pool itself at the end of the loop.
        mvParticle* p = e->newParticle({0, 0, 0}, {0, 0, 0});
        EXPECT_NEAR(p->velocity.length(), 1 + fraction(r[0]), 1e-5f);
        const mvVector3 d = launchDirection(*p);
        EXPECT_NEAR(std::acos(std::clamp(d.y, -1.0f, 1.0f)), fraction(r[1]), 1e-3f);
        // The roll turns the tilted direction about the emission direction.
        const float roll = fraction(r[2]) * 6.28319f;
        // Dividing by the horizontal length removes the tilt and leaves the roll alone. Absolute
        // values are compared, so the check doesn't depend on the sign of the axis the roll starts
        // from.
        EXPECT_NEAR(std::fabs(d.z) / std::hypot(d.x, d.z), std::fabs(std::cos(roll)), 1e-3f);
        EXPECT_NEAR(p->life, 10 + 10 * fraction(r[3]), 1e-4f);
        // Multiplying a channel of 255 by the emitter's white gives 254, not 255, because the
        // colour product loses a little. The ranges start in pure red, green and blue, so the
        // result shows which one r[4] % 3 picked.
        const mvColor expected[] = {mvColor(254, 0, 0, 254), mvColor(0, 254, 0, 254), mvColor(0, 0, 254, 254)};
        EXPECT_EQ(p->colorRange.first, expected[r[4] % 3]); // the emitter's white multiplied in
        // The next number must be the sixth of the reference row, which proves that the launch
        // used exactly five.
        EXPECT_EQ(mvRand(), r[5]);                          // no further draw
        mvParticlePool::instance().giveBack(p);
    }
}

// The direction isn't normalised before use, so its length multiplies the speed: speed 5 along (0,
// 2, 0) launches at 10.
TEST_F(ParticleEmitters, LaunchSpeedScalesWithTheDirectionAndTerms) {
    mvParticleEmitter* e = emitter();
    e->minSpeed = e->maxSpeed = 5;
    e->maxAngle = 0;
    e->update(0);
    e->setDirection({0, 2, 0});
    e->instantEmit(1);
    EXPECT_TRUE(vectorNear(e->particles()[0]->velocity, {0, 10, 0}, 1e-4f));

    // A direction along z still spreads within the angle and keeps its speed.
    e->setDirection({0, 0, 1});
    e->minAngle = e->maxAngle = 0.5f;
    mvSrand(3);
    e->instantEmit(20);
    // Starts at 1 because particle 0 is left from the launch straight up and doesn't follow the
    // new direction.
    for (size_t i = 1; i < e->particles().size(); ++i) {
        const mvParticle& p = *e->particles()[i];
        EXPECT_NEAR(p.velocity.length(), 5, 1e-4f);
        EXPECT_NEAR(std::acos(launchDirection(p).z), 0.5f, 1e-3f);
    }

    // Speed terms add their value times their factor at each launch.
    e->setDirection({1, 0, 0});
    e->minAngle = e->maxAngle = 0;
    mvVariant* extra = makeVFloat(2);
    e->speedTerms.push_back({1.5f, extra});
    e->instantEmit(1);
    // Base speed 5 plus factor 1.5 times value 2 gives 8. The newest particle is at the back of
    // the list.
    EXPECT_TRUE(vectorNear(e->particles().back()->velocity, {8, 0, 0}, 1e-4f));
}

// An update first adds to the age and retires particles that have reached their life, and only
// then moves the others. At speed 2 a step of 0.25 moves the particle 0.5, which is also the
// emitter's radius, the distance to its farthest particle.
TEST_F(ParticleEmitters, ParticlesRetireWhenTheirAgeReachesTheirLife) {
    mvParticleEmitter* e = emitter();
    e->minLife = e->maxLife = 0.5f;
    e->minSpeed = e->maxSpeed = 2;
    e->maxAngle = 0;
    e->gravitation = {0, 0, 0};
    e->particleAirResist = 0;
    e->update(0);
    e->instantEmit(1);
    const mvParticle* p = e->particles()[0];
    e->update(0.25f);
    EXPECT_TRUE(vectorNear(p->position, {0, 0.5f, 0}));
    EXPECT_NEAR(e->radius(), 0.5f, 1e-6f);
    e->update(0.25f); // age 0.5 == life: retired before it moves
    EXPECT_TRUE(e->particles().empty());
    EXPECT_EQ(e->radius(), 0);

    // Position with the old velocity, then gravitation less air resistance.
    e->gravitation = {0, -10, 0};
    e->particleAirResist = 0.5f;
    e->minLife = e->maxLife = 10;
    e->instantEmit(1);
    e->update(0.1f);
    const mvParticle& q = *e->particles()[0];
    EXPECT_TRUE(vectorNear(q.position, {0, 0.2f, 0}));
    // The position was moved with the velocity from before the step: 2 x 0.1 = 0.2. The velocity
    // then changes by gravitation -10 less resistance 0.5 x 2 = 1, over 0.1 seconds, which leaves
    // 0.9.
    EXPECT_TRUE(vectorNear(q.velocity, {0, 2 + (-10 - 1) * 0.1f, 0}));
}

TEST_F(ParticleEmitters, ThePoolHandsOutBlocksOf64FirstInFirstOut) {
    mvParticlePool& pool = mvParticlePool::instance();
    // The pool is shared by all emitters and may already hold blocks from earlier use, so the
    // counts are compared with this starting value and not with fixed numbers.
    const size_t blocksBefore = pool.blockCount();
    std::vector<mvParticle*> taken;
    while (pool.freeCount() > 0) taken.push_back(pool.take());
    const size_t drained = taken.size();
    // With the free list drained, the first take has to add a block and the next 63 use it up. The
    // particles of a new block come out in address order, which the loop below checks within that
    // block only.
    for (int32_t i = 0; i < 64; ++i) taken.push_back(pool.take());
    EXPECT_EQ(pool.blockCount(), blocksBefore + 1);
    for (size_t i = drained + 1; i < taken.size(); ++i) EXPECT_EQ(taken[i], taken[drained] + (i - drained));
    mvParticle* first = taken[drained + 5];
    mvParticle* second = taken[drained + 2];
    // The pool is empty at this point, so the two returned particles are the only ones to hand
    // out, and they must come back in the order they were returned.
    pool.giveBack(first);
    pool.giveBack(second);
    EXPECT_EQ(pool.take(), first);
    EXPECT_EQ(pool.take(), second);
    // Both particles have been taken again by now, so each pointer in taken is returned exactly
    // once. The pool keeps its blocks when all their particles are free.
    for (mvParticle* p : taken) pool.giveBack(p);
    EXPECT_EQ(pool.blockCount(), blocksBefore + 1);

    // An emitter gives its particles back when it goes.
    mvParticleEmitter* e = emitter();
    e->instantEmit(10);
    const size_t freeWithParticles = pool.freeCount();
    e->destroyAndRelease();
    EXPECT_EQ(pool.freeCount(), freeWithParticles + 10);
}

// Ages after the four updates are 2, 3, 4 and 5. Scaling starts at age 2 and adds 0.5 per second
// until age 4, so the size factors are 1, 1.5, 2 and again 2. The colour is taken from the range
// at age divided by life, 0.2 at the first step, and multiplied by the emitter's colour.
TEST_F(ParticleEmitters, PreparedPointsCarryColourAndSize) {
    lookAlongMinusZ();
    mvParticleEmitter* e = emitter();
    e->setPosition({0, 0, -50});
    e->maxAngle = 0;
    e->minLife = e->maxLife = 10;
    e->minSpeed = e->maxSpeed = 1;
    e->gravitation = {0, 0, 0};
    e->particleAirResist = 0;
    e->colorRanges = {{mvColor(200, 100, 0, 255), mvColor(0, 100, 200, 55)}};
    e->color = mvColor(255, 255, 255, 255);
    e->scaleFactor = 0.5f, e->scaleStart = 2, e->scaleEnd = 4;
    e->particleSize = 3;
    e->update(0);
    EXPECT_FALSE(e->prepareDraw()); // no particles: radius 0
    e->instantEmit(1);
    e->update(0); // radius still 0: every particle at the centre
    EXPECT_FALSE(e->prepareDraw());

    const struct {
        float step;
        float sizeFactor;
    } steps[] = {{2, 1}, {1, 1.5f}, {1, 2}, {1, 2}};
    for (const auto& s : steps) {
        e->update(s.step);
        ASSERT_TRUE(e->prepareDraw());
        const mvParticle& p = *e->particles()[0];
        const mvPoint& point = e->pointData().points[0];
        EXPECT_EQ(point.size, s.sizeFactor) << p.age;
        EXPECT_EQ(point.color, p.colorRange.at(p.age / p.life) * e->color);
    }
    EXPECT_EQ(e->pointData().count, 1);
    EXPECT_EQ(e->pointData().pointSize, 3);
    EXPECT_EQ(e->pointCapacity(), 64);
    // One particle is still alive, so 64 more make 65 and outgrow the first 64 places.
    e->instantEmit(64);
    e->update(0.01f);
    ASSERT_TRUE(e->prepareDraw());
    EXPECT_EQ(e->pointCapacity(), 128);
    EXPECT_EQ(e->pointData().count, 65);
}

TEST_F(ParticleEmitters, SortingOrdersFarToNearAndKeepsEqualKeysInOrder) {
    lookAlongMinusZ();
    mvParticleEmitter* e = emitter();
    e->setPosition({0, 0, -20});
    e->sortParticles = true;
    e->update(0);
    e->instantEmit(4);
    // Two at distance 10 from the eye, one at 30, one at 20.
    const mvVector3 places[] = {{0, 10, 0}, {0, 0, -30}, {10, 0, 0}, {0, 0, -20}};
    // A copy of the pointers in launch order. Sorting reorders the emitter's own list, so indices
    // into that list would no longer name the same particles.
    std::vector<mvParticle*> before = e->particles();
    for (size_t i = 0; i < 4; ++i) {
        before[i]->position = places[i];
        before[i]->velocity = {0, 0, 0};
    }
    e->gravitation = {0, 0, 0};
    e->update(0); // radius from the particles
    ASSERT_TRUE(e->prepareDraw());
    // Distances in launch order are 10, 30, 10 and 20, so the farthest come first as 1, 3, and the
    // two at 10 keep their launch order, 0 before 2. Drawing far to near lets nearer particles
    // blend over those behind.
    const std::vector<mvParticle*> sorted = {before[1], before[3], before[0], before[2]};
    EXPECT_EQ(e->particles(), sorted);
    EXPECT_TRUE(vectorNear(e->pointData().points[0].position, {0, 0, -30}));
    // The order persists.
    e->sortParticles = false;
    e->update(0);
    ASSERT_TRUE(e->prepareDraw());
    EXPECT_EQ(e->particles(), sorted);
}

// With a radius of 2 and no maximum distance set (0), the limit is 100 x 2 = 200, so 199 is
// visible and 201 is not. A maximum distance replaces that limit and may also raise it: at 500 the
// emitter is still seen from 400.
TEST_F(ParticleEmitters, EmittersAreCulledBeyondAHundredRadiiOrTheirMaximumDistance) {
    video->viewSlope = 1;
    mvParticleEmitter* e = emitter();
    e->update(0);
    e->instantEmit(1);
    e->particles()[0]->position = {0, 2, 0};
    e->particles()[0]->velocity = {0, 0, 0};
    e->gravitation = {0, 0, 0};
    // The particle was moved by hand, so an update is needed to recompute the radius; a step of 0
    // does that without ageing or moving it.
    e->update(0);
    ASSERT_EQ(e->radius(), 2);
    struct Case {
        float maxDistance;
        float distance;
        bool visible;
    } cases[] = {{0, 199, true}, {0, 201, false}, {50, 49, true}, {50, 51, false}, {500, 400, true}};
    for (const Case& c : cases) {
        e->maxDistance = c.maxDistance;
        video->eye = {0, 0, c.distance};
        video->viewVector = {0, 0, -1000};
        EXPECT_EQ(e->isVisible(), c.visible) << c.maxDistance << " at " << c.distance;
    }
}

// A term stores a reference to a value, not a copy of its number. Here the value is another
// emitter's density field, so the rate follows that field: 20 x 0.5 = 10, then 6 x 0.5 = 3, and 0
// once the source emitter is destroyed.
TEST_F(ParticleEmitters, TermsFollowTheValueTheyHold) {
    mvParticleEmitter* source = emitter();
    mvParticleEmitter* e = emitter();
    mvVariant* density = call(*source, "density");
    ASSERT_NE(density, nullptr);
    callText(*e, "addDensityTerm", {}); // wrong count: not a term
    mvArgList args = {nullptr, density};
    mvVariant* factor = makeVFloat(0.5f);
    args[0] = factor;
    e->callMethod("addDensityTerm", nullptr, args);
    factor->release();
    density->release(); // the term keeps its own reference
    // With the emitter's own density at 0, the rate comes from the term alone.
    e->density = 0;
    EXPECT_EQ(e->densityTerms.size(), 1u);
    EXPECT_EQ(e->emissionRate(), 10); // 20 x 0.5
    source->density = 6;
    EXPECT_EQ(e->emissionRate(), 3);
    source->destroyAndRelease();
    EXPECT_EQ(e->emissionRate(), 0); // the field's object is gone
}

// A call with the wrong number of arguments is ignored as a whole: setPosition with two leaves (1,
// 2, 3) in place, and instantEmit with two adds nothing to the first call's 2 particles.
TEST_F(ParticleEmitters, ScriptMembersTakeExactArgumentCounts) {
    mvParticleEmitter* e = emitter();
    callText(*e, "setPosition", {1, 2, 3});
    callText(*e, "setDirection", {0, 0, 2});
    callText(*e, "setGravitation", {0, -1, 0});
    callText(*e, "setParticleSpeed", {4, 5});
    callText(*e, "setParticleAngle", {0.1f, 0.2f});
    callText(*e, "setParticleLife", {-3, -4});
    callText(*e, "addEmitPosition", {1, 1, 1});
    callText(*e, "setParticleScale", {2, 3, 4});
    callText(*e, "setPosition", {9, 9}); // wrong count
    EXPECT_TRUE(vectorNear(e->position, {1, 2, 3}));
    EXPECT_TRUE(vectorNear(e->direction, {0, 0, 2}));
    EXPECT_TRUE(vectorNear(e->gravitation, {0, -1, 0}));
    EXPECT_EQ(e->minSpeed, 4);
    EXPECT_EQ(e->maxAngle, 0.2f);
    // Only the lower bound is raised to 0.001 when it isn't positive; the upper one is stored as
    // given, so it can end up below the lower.
    EXPECT_EQ(e->minLife, 0.001f);
    EXPECT_EQ(e->maxLife, -4);
    EXPECT_EQ(e->emitPositions.size(), 1u);
    EXPECT_EQ(e->scaleEnd, 4);

    set(*e, "color", makeVInt(int32_t(0xFF0000FFu)));
    // Red sits in the highest byte and alpha in the lowest. The script integer is signed, so this
    // colour reads back as the negative number -16776961.
    EXPECT_EQ(e->color, mvColor(255, 0, 0, 255));
    EXPECT_EQ(callText(*e, "color"), std::to_string(int32_t(0xFF0000FFu)));
    set(*e, "planeSize", makeVFloat(7)); // not written here
    EXPECT_EQ(e->planeSize, 0);
    mvVariant* plane = call(*e, "planeSize");
    mvVariant* seven = makeVFloat(7);
    // Setting planeSize as a member has no effect, but the value returned for it is tied to the
    // field, so assigning to that value changes the emitter.
    plane->assignFrom(seven); // through the returned value
    seven->release();
    plane->release();
    EXPECT_EQ(e->planeSize, 7);
    set(*e, "particleBlend", makeVInt(4));
    EXPECT_EQ(callText(*e, "particleBlend"), "4");
    set(*e, "texture", makeVString("effects/smoke.dds"));
    EXPECT_EQ(callText(*e, "texture"), "effects/smoke.dds");

    e->update(0);
    callText(*e, "instantEmit", {2});
    callText(*e, "instantEmit", {2, 2});
    EXPECT_EQ(e->particles().size(), 2u);
}

} // namespace
