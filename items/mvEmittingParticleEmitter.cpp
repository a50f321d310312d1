// Emitting particle emitters.
#include "items/mvEmittingParticleEmitter.h"

#include <algorithm>

#include "core/mvRandom.h"

mvEmittingParticleEmitter::mvEmittingParticleEmitter(mvModule* owner) : mvParticleEmitter(owner) {}

mvEmittingParticleEmitter::~mvEmittingParticleEmitter() {
    m_childEmitters.clear();
}

void mvEmittingParticleEmitter::addChild(mvModule* child) {
    if (auto* emitter = dynamic_cast<mvParticleEmitter*>(child)) {
        m_childEmitters.add(emitter);
        emitter->setEnabled(false);
    }
    mvParticleEmitter::addChild(child);
}

void mvEmittingParticleEmitter::removeChild(mvModule* child) {
    if (auto* emitter = dynamic_cast<mvParticleEmitter*>(child)) {
        m_childEmitters.remove(emitter);
        forgetChildEmitter(emitter);
    }
    mvParticleEmitter::removeChild(child);
}

mvParticle* mvEmittingParticleEmitter::newParticle(const mvVector3& point, const mvVector3& launchVelocity) {
    mvParticle* particle = mvParticleEmitter::newParticle(point, launchVelocity);
    // The base's draws may have run code that changed the list, or deleted us.
    if (particle && !m_childEmitters.empty()) particle->childEmitter = m_childEmitters.items()[size_t(mvRand()) % m_childEmitters.size()];
    return particle;
}

bool mvEmittingParticleEmitter::update(float dt) {
    if (!mvParticleEmitter::update(dt)) return false;
    // By index: moving particles runs no script code, but the list may have changed in the walk.
    for (size_t i = 0; i < m_childEmitters.size(); ++i) {
        mvParticleEmitter* child = m_childEmitters.items()[i];
        child->followCentre(m_centre, matrix());
        child->moveParticles(dt);
        m_radius = std::max(m_radius, child->radius());
    }
    emitThroughCarriers(dt);
    return true;
}

void mvEmittingParticleEmitter::emitThroughCarriers(float dt) {
    // By index and with the child held: a rate or speed term may run script code that emits,
    // removes or deletes emitters, this one included. Only the particles there at the start
    // carry: a term that emits more of ours cannot keep the walk going.
    const size_t carriers = m_particles.size();
    for (size_t i = 0; i < carriers && i < m_particles.size() && !isDestroyed(); ++i) {
        mvParticle* particle = m_particles[i];
        mvParticleEmitter* child = particle->childEmitter;
        if (!child || !child->autoemit) continue;
        const mvHeldModule held(child);
        const float rate = child->emissionRate();
        // A child that left meanwhile has been cleared from the particle; a particle that
        // retired meanwhile has left its place.
        if (i >= m_particles.size() || m_particles[i] != particle || particle->childEmitter != child ||
            !(rate > 0))
            continue;
        particle->emitAccumulator += dt;
        if (!(particle->emitAccumulator > 1 / rate)) continue;
        particle->emitAccumulator -= 1 / rate;
        if (mvParticle* made = child->newParticle(particle->position, particle->velocity)) child->addParticle(made);
    }
}
