// Particle emitters: point particles in world coordinates, emitted automatically at a rate (a
// base density plus live terms read from other objects) or on demand, moved under gravitation
// and air resistance, culled as one sphere and drawn through one points render item. Particle
// records come from one pool shared by every emitter.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/mvColor.h"
#include "core/mvQuaternion.h"
#include "core/mvVector3.h"
#include "engine/mvModule.h"
#include "render/mvRenderRecords.h"

class mvParticleEmitter;

class mvParticle {
public:
    mvVector3 position; // world coordinates
    mvVector3 velocity; // world units per second
    float life = 0;     // seconds
    float age = 0;      // seconds since emission
    mvColorRange colorRange; // at birth, at death
    float sortKey = 0;       // squared eye distance, written before sorting
    float emitAccumulator = 0; // seconds toward the carried emitter's next particle
    // The emitter this particle emits through (emitting emitters only), not owned. Cleared on
    // every particle that carries it when it leaves its emitting emitter.
    mvParticleEmitter* childEmitter = nullptr;
};

// One pool for the whole program: blocks of 64 particles, reused first in, first out, never
// freed before exit. A particle is either free or in exactly one emitter's list.
class mvParticlePool {
public:
    static constexpr int32_t BLOCK_SIZE = 64;

    static mvParticlePool& instance();

    // The particle at the front of the free list; a new block when the list is empty (its
    // particle 0 returned, 1 to 63 queued in index order).
    mvParticle* take();
    // To the back of the free list.
    void giveBack(mvParticle* particle);

    size_t blockCount() const { return m_blocks.size(); }
    size_t freeCount() const { return m_free.size(); }

private:
    mvParticlePool() = default;

    std::vector<std::unique_ptr<mvParticle[]>> m_blocks;
    std::deque<mvParticle*> m_free;
};

// A live addition to an emission rate or a speed: value.toFloat() * factor, read at each use.
// The term keeps a reference on the value object itself, so a write-through value keeps
// following its field (and reads 0 once the field's object is gone).
struct mvEmitterTerm {
    float factor;
    mvVariant* value;
};

class mvParticleEmitter : public mvModule {
public:
    static constexpr int32_t BLEND_ALPHA = 1;
    static constexpr int32_t BLEND_ADDITIVE = 2;
    static constexpr int32_t BLEND_ADDITIVE_ALPHA = 4;
    // Item flags of the points item: points, transparent, dynamic.
    static constexpr uint32_t POINT_ITEM_FLAGS = ITEM_POINTS | ITEM_TRANSPARENT | ITEM_DYNAMIC;
    // Most particles one instantEmit makes (count times the emit positions).
    static constexpr int64_t MAX_BATCH = 65536;

    explicit mvParticleEmitter(mvModule* owner);
    // Frees the point array, releases the term values, gives the particles back to the pool.
    ~mvParticleEmitter() override;

    const char* className() const override { return "mvParticleEmitter"; }
    static const mvMembers<mvParticleEmitter>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Centre and matrix from the owner, at most one automatic particle, motion, then the
    // children.
    bool update(float dt) override;
    // False without particles away from the centre or when culled; else fills the points.
    bool prepareDraw() override;
    // Forgets the points item with the module's items.
    void deleteVideoItems() override;

    // A particle from the pool, launched from point; the caller appends it to a list. Null once
    // the emitter is destroyed (a speed term's value may delete it).
    virtual mvParticle* newParticle(const mvVector3& point, const mvVector3& ownerVelocity);
    virtual void setPosition(const mvVector3& position);
    // Kept as given: its length scales the launch speed.
    virtual void setDirection(const mvVector3& direction);
    virtual void setOrientation(const mvQuaternion& orientation);
    virtual void setActive(bool active);
    virtual void setAutoemit(bool autoemit);

    // count particles at each emit position (at the centre without any); none without a video
    // device. A batch above MAX_BATCH is refused with a script error. Stops once a term's value
    // has deleted the emitter.
    void instantEmit(int32_t count);
    // Ages the particles, retires those whose age reaches their life, moves the others and
    // sets the radius about the centre.
    void moveParticles(float dt);
    // The bounding sphere against the device's view: farther than maxDistance (without one,
    // 100 radii) is not drawn; then the view cone.
    bool isVisible() const;
    // count points to draw; the point array grows in steps of 64 (and takes the blend bits),
    // the item is made or told of the new array.
    void refreshPointItem(int32_t count);

    // The density plus every density term.
    float emissionRate() const;
    // Appends to the particle list.
    void addParticle(mvParticle* particle) { m_particles.push_back(particle); }
    // Radius 0, the centre and module matrix given: an emitting emitter moves its children's
    // particles about its own centre.
    void followCentre(const mvVector3& centre, const mvMatrix& matrix);

    const std::vector<mvParticle*>& particles() const { return m_particles; }
    mvVideoItem* pointItem() const { return m_pointItem; }
    const mvPrimitiveData& pointData() const { return m_pointData; }
    int32_t pointCapacity() const { return m_pointCapacity; }
    float radius() const { return m_radius; }
    const mvVector3& centre() const { return m_centre; }

    mvQuaternion orientation;
    mvVector3 position{0, 0, 0};
    mvVector3 direction{0, 1, 0};
    mvVector3 gravitation{0, -9.81f, 0};
    float planeSize = 0;
    float particleSize = 1;
    float scaleFactor = 0, scaleStart = 0, scaleEnd = 1000;
    float minSpeed = 3, maxSpeed = 10;
    float minAngle = 0, maxAngle = 0.5f;
    float minLife = 5, maxLife = 7;
    float particleAirResist = 0.1f;
    float density = 20;
    std::vector<mvEmitterTerm> densityTerms;
    std::vector<mvEmitterTerm> speedTerms;
    bool active = true;
    bool autoemit = false;
    std::vector<mvColorRange> colorRanges;
    mvColor color; // white
    float emitAccumulator = 0;
    int32_t particleBlend = BLEND_ALPHA;
    bool sortParticles = false;
    std::vector<mvVector3> emitPositions;
    float ownerVelocity = 1;
    float maxDistance = 0;

protected:
    // Sum of value * factor over terms; by index, since a value may run script code that adds
    // terms.
    static float sumTerms(const std::vector<mvEmitterTerm>& terms);
    // Every particle carrying child stops carrying it.
    void forgetChildEmitter(const mvParticleEmitter* child);

    std::vector<mvParticle*> m_particles;
    float m_radius = 0;
    mvVector3 m_centre{0, 0, 0};

private:
    // Size factor of a particle of this age: 1 up to scaleStart, growing until scaleEnd.
    float sizeFactor(float age) const;
    void fillPoints();

    mvPrimitiveData m_pointData;
    std::vector<mvPoint> m_points;
    mvVideoItem* m_pointItem = nullptr;
    int32_t m_pointCapacity = 0;
};
