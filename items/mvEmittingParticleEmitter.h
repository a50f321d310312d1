// mvEmittingParticleEmitter: a particle emitter whose particles each carry one of its child
// emitters and emit that child's particles where they fly, leaving trails. The child emitters
// are its child modules; it disables them and drives them itself.
#pragma once

#include <vector>

#include "core/mvOrderedSet.h"
#include "items/mvParticleEmitter.h"

class mvEmittingParticleEmitter : public mvParticleEmitter {
public:
    explicit mvEmittingParticleEmitter(mvModule* owner);
    ~mvEmittingParticleEmitter() override;

    const char* className() const override { return "mvEmittingParticleEmitter"; }

    // A particle emitter joins the child emitters, disabled, so the module walk skips it.
    void addChild(mvModule* child) override;
    // A child emitter that leaves is dropped from the list and from every particle carrying it
    // (it stays disabled).
    void removeChild(mvModule* child) override;
    // The base's update, then the children's particles move about this emitter's centre and
    // each carrying particle emits at most one particle of its child.
    bool update(float dt) override;
    // The base's particle, carrying a child emitter picked at random when there are any.
    mvParticle* newParticle(const mvVector3& point, const mvVector3& ownerVelocity) override;

    const std::vector<mvParticleEmitter*>& childEmitters() const { return m_childEmitters.items(); }

private:
    void emitThroughCarriers(float dt);

    // In the order they joined; not owned: the module tree owns them.
    mvOrderedSet<mvParticleEmitter> m_childEmitters;
};
