// Emitting particle emitters: child emitters join disabled, carrying particles emit their child's
// particles where they fly, and a child that leaves is never used through the particles that
// carried it.
#include "core/mvRandom.h"
#include "items/effectsTesting.h"
#include "items/mvEmittingParticleEmitter.h"
#include "support/mvMathTesting.h"

namespace {

class EmittingEmitters : public EffectsTest {
protected:
    // An emitting emitter at (0, 5, 0) whose particles fly up at 1 unit/s for 100 s, unaffected.
    mvEmittingParticleEmitter* carrierEmitter() {
        auto* e = make<mvEmittingParticleEmitter>();
        e->setPosition({0, 5, 0});
        e->minSpeed = e->maxSpeed = 1;
        e->maxAngle = 0;
        e->minLife = e->maxLife = 100;
        e->gravitation = {0, 0, 0};
        e->particleAirResist = 0;
        return e;
    }
    // A child emitter at density 4 with automatic emission on.
    mvParticleEmitter* childOf(mvModule* owner) {
        auto* child = make<mvParticleEmitter>(owner);
        child->autoemit = true;
        child->density = 4;
        child->minLife = child->maxLife = 100;
        return child;
    }
};

TEST_F(EmittingEmitters, WithoutChildrenItEmitsAsAPlainEmitter) {
    auto* plain = make<mvParticleEmitter>();
    auto* emitting = make<mvEmittingParticleEmitter>();
    for (mvParticleEmitter* e : {static_cast<mvParticleEmitter*>(plain), static_cast<mvParticleEmitter*>(emitting)}) {
        e->autoemit = true;
        mvSrand(5);
        for (int i = 0; i < 20; ++i) e->update(0.1f);
    }
    ASSERT_EQ(plain->particles().size(), emitting->particles().size());
    ASSERT_FALSE(plain->particles().empty());
    for (size_t i = 0; i < plain->particles().size(); ++i) {
        EXPECT_TRUE(vectorNear(plain->particles()[i]->position, emitting->particles()[i]->position));
        EXPECT_EQ(emitting->particles()[i]->childEmitter, nullptr);
    }
}

TEST_F(EmittingEmitters, ACarrierLeavesAChildParticleEveryQuarterSecond) {
    auto* e = carrierEmitter();
    mvParticleEmitter* child = childOf(e);
    EXPECT_FALSE(child->isEnabled());
    ASSERT_EQ(e->childEmitters(), std::vector<mvParticleEmitter*>{child});
    e->update(0);
    e->instantEmit(1);
    const mvParticle* carrier = e->particles()[0];
    EXPECT_EQ(carrier->childEmitter, child);
    const size_t expected[] = {0, 1, 2, 3, 4};
    for (size_t count : expected) {
        e->update(0.25f);
        EXPECT_EQ(child->particles().size(), count);
    }
    // Each child particle starts where the carrier was, with its velocity added.
    const mvParticle& last = *child->particles().back();
    EXPECT_NEAR(last.position.y, carrier->position.y, 1e-5f);
    EXPECT_GT(last.velocity.y, 1);
    // The child's particles move in the carrier emitter's update, and its sphere covers them.
    EXPECT_TRUE(vectorNear(child->centre(), e->centre()));
    EXPECT_GE(e->radius(), child->radius());
    EXPECT_GT(child->radius(), 0);

    child->autoemit = false;
    e->update(0.25f);
    EXPECT_EQ(child->particles().size(), 4u);
}

TEST_F(EmittingEmitters, AChildAddedLaterCarriesOnlyNewParticles) {
    auto* e = carrierEmitter();
    e->update(0);
    e->instantEmit(2);
    mvParticleEmitter* child = childOf(e);
    e->instantEmit(1);
    EXPECT_EQ(e->particles()[0]->childEmitter, nullptr);
    EXPECT_EQ(e->particles()[1]->childEmitter, nullptr);
    EXPECT_EQ(e->particles()[2]->childEmitter, child);
    for (int i = 0; i < 3; ++i) e->update(0.25f);
    EXPECT_EQ(child->particles().size(), 2u);
}

TEST_F(EmittingEmitters, EachParticleCarriesOneOfTheChildrenAtRandom) {
    auto* e = carrierEmitter();
    mvParticleEmitter* first = childOf(e);
    mvParticleEmitter* second = childOf(e);
    e->update(0);
    mvSrand(17);
    e->instantEmit(40);
    size_t carriedByFirst = 0, carriedBySecond = 0;
    for (const mvParticle* p : e->particles()) {
        carriedByFirst += p->childEmitter == first;
        carriedBySecond += p->childEmitter == second;
    }
    EXPECT_EQ(carriedByFirst + carriedBySecond, 40u);
    EXPECT_GT(carriedByFirst, 5u);
    EXPECT_GT(carriedBySecond, 5u);

    // The pick is the draw after the base's.
    mvSrand(23);
    int32_t draws[6];
    for (int32_t& r : draws) r = mvRand();
    mvSrand(23);
    mvParticle* p = e->newParticle({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(p->childEmitter, draws[4] % 2 == 0 ? first : second);
    mvParticlePool::instance().giveBack(p);
}

TEST_F(EmittingEmitters, AChildThatLeavesIsClearedFromEveryCarrier) {
    auto* e = carrierEmitter();
    mvParticleEmitter* removed = childOf(e);
    e->update(0);
    e->instantEmit(3);
    removed->setOwner(scene);
    EXPECT_TRUE(e->childEmitters().empty());
    EXPECT_FALSE(removed->isEnabled()); // stays disabled
    for (const mvParticle* p : e->particles()) EXPECT_EQ(p->childEmitter, nullptr);
    e->update(0.5f);
    EXPECT_TRUE(removed->particles().empty());

    mvParticleEmitter* deleted = childOf(e);
    e->instantEmit(3);
    deleted->destroyAndRelease(); // freed: the carriers must not reach it
    for (const mvParticle* p : e->particles()) EXPECT_EQ(p->childEmitter, nullptr);
    e->update(0.5f);
    e->update(0.5f);

    // Emitters of other classes and plain modules join as ordinary children.
    auto* plain = make<mvModule>(e);
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_TRUE(e->childEmitters().empty());
}

} // namespace
