// Particle emitters and the particle pool.
#include "items/mvParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "core/mvRandom.h"
#include "scene/mvCulling.h"
#include "render/mvVideo.h"
#include "script/mvBlock.h"
#include "script/mvValueFactory.h"

namespace {

// Emits, moves and draws point particles whose records are borrowed from a shared pool. Each
// update places the emitter's centre, may emit through instantEmit and newParticle, then
// moveParticles ages the particles, returns expired ones to the pool and measures the radius.
// prepareDraw culls with that centre and radius, grows the point array when needed and fills it
// for the render item. Rate and speed terms are live values whose reading can run code that
// destroys the emitter, hence the repeated isDestroyed checks. The member table exposes the
// settings to scripts.
constexpr float TWO_PI = 6.28319f;

// A random fraction 0..1, both ends included.
float randomFraction() {
    return float(mvRand()) / float(MV_RAND_MAX);
}

// Exact at both ends: r 0 gives a and r 1 gives b. For speeds 3 to 10, r 0.5 gives 6.5.
float lerp(float a, float b, float r) {
    return (1 - r) * a + r * b;
}

// Sort key order far to near; NaN counts as farthest, so the order is total.
bool fartherThan(const mvParticle* a, const mvParticle* b) {
    const float ka = std::isnan(a->sortKey) ? INFINITY : a->sortKey;
    const float kb = std::isnan(b->sortKey) ? INFINITY : b->sortKey;
    return ka > kb;
}

// Reads three arguments without checking the count; the members that use it are declared with 3.
mvVector3 vectorOf(const mvArgList& args) {
    const float x = args[0]->toFloat();
    const float y = args[1]->toFloat();
    const float z = args[2]->toFloat();
    return {x, y, z};
}

} // namespace

// ---- mvParticlePool ----

mvParticlePool& mvParticlePool::instance() {
    static mvParticlePool pool;
    return pool;
}

mvParticle* mvParticlePool::take() {
    if (!m_free.empty()) {
        mvParticle* particle = m_free.front();
        m_free.pop_front();
        return particle;
    }
    // Growing m_blocks moves only the owning pointers, so particles already handed out keep their
    // addresses.
    m_blocks.push_back(std::make_unique<mvParticle[]>(BLOCK_SIZE));
    mvParticle* block = m_blocks.back().get();
    for (int32_t i = 1; i < BLOCK_SIZE; ++i) m_free.push_back(&block[i]);
    return &block[0];
}

void mvParticlePool::giveBack(mvParticle* particle) {
    // The fields keep their old values, so newParticle must set whatever a reused particle relies
    // on.
    m_free.push_back(particle);
}

// ---- mvParticleEmitter ----

mvParticleEmitter::mvParticleEmitter(mvModule* owner) : mvModule(owner) {
    m_pointData.material.flags = 0;
}

mvParticleEmitter::~mvParticleEmitter() {
    // Balances the addRef made when each term was added.
    for (const mvEmitterTerm& term : densityTerms) term.value->release();
    for (const mvEmitterTerm& term : speedTerms) term.value->release();
    mvParticlePool& pool = mvParticlePool::instance();
    // The pool keeps no record of particles in use, so those not given back here could not be
    // reused.
    for (mvParticle* particle : m_particles) pool.giveBack(particle);
}

const mvMembers<mvParticleEmitter>& mvParticleEmitter::members() {
    using E = mvParticleEmitter;
    using M = mvMember<E>;
    // Built on the first call and chained to the module's table, which supplies the inherited
    // members.
    static const mvMembers<E> table(&mvModule::members(), {
        M::method("setPosition", 3, [](E& e, const mvArgList& args) -> mvVariant* {
            // Goes through the virtual setter, so a subclass that overrides it also sees script
            // writes. Settings such as gravitation are written to the field directly.
            e.setPosition(vectorOf(args));
            return nullptr;
        }),
        M::method("setDirection", 3, [](E& e, const mvArgList& args) -> mvVariant* {
            e.setDirection(vectorOf(args));
            return nullptr;
        }),
        M::method("setGravitation", 3, [](E& e, const mvArgList& args) -> mvVariant* {
            e.gravitation = vectorOf(args);
            return nullptr;
        }),
        M::method("setParticleSpeed", 2, [](E& e, const mvArgList& args) -> mvVariant* {
            e.minSpeed = args[0]->toFloat();
            e.maxSpeed = args[1]->toFloat();
            return nullptr;
        }),
        M::method("setParticleAngle", 2, [](E& e, const mvArgList& args) -> mvVariant* {
            e.minAngle = args[0]->toFloat();
            e.maxAngle = args[1]->toFloat();
            return nullptr;
        }),
        M::method("setParticleLife", 2, [](E& e, const mvArgList& args) -> mvVariant* {
            // The minimum is raised to 0.001 s; the maximum is taken as it is.
            e.minLife = std::max(0.001f, args[0]->toFloat());
            e.maxLife = args[1]->toFloat();
            return nullptr;
        }),
        M::method("addColorRange", 2, [](E& e, const mvArgList& args) -> mvVariant* {
            // The cast keeps the bit pattern, so a colour with its top bit set can arrive as a
            // negative integer: -1 becomes 0xFFFFFFFF.
            const mvColor first(static_cast<uint32_t>(args[0]->toInt()));
            const mvColor second(static_cast<uint32_t>(args[1]->toInt()));
            e.colorRanges.emplace_back(first, second);
            return nullptr;
        }),
        M::method("addEmitPosition", 3, [](E& e, const mvArgList& args) -> mvVariant* {
            e.emitPositions.push_back(vectorOf(args));
            return nullptr;
        }),
        M::method("setParticleScale", 3, [](E& e, const mvArgList& args) -> mvVariant* {
            e.scaleFactor = args[0]->toFloat();
            e.scaleStart = args[1]->toFloat();
            e.scaleEnd = args[2]->toFloat();
            return nullptr;
        }),
        M::method("addDensityTerm", 2, [](E& e, const mvArgList& args) -> mvVariant* {
            // The reference taken here is the one the destructor releases.
            e.densityTerms.push_back({args[0]->toFloat(), args[1]->addRef()});
            return nullptr;
        }).keeping(),
        M::method("addSpeedTerm", 2, [](E& e, const mvArgList& args) -> mvVariant* {
            e.speedTerms.push_back({args[0]->toFloat(), args[1]->addRef()});
            return nullptr;
        }).keeping(),
        M::method("instantEmit", 1, [](E& e, const mvArgList& args) -> mvVariant* {
            e.instantEmit(args[0]->toInt());
            return nullptr;
        }),
        M::property("active", [](E& e) { return makeVBool(e.active); },
                    [](E& e, mvVariant* v) { e.setActive(v->toBool()); }),
        M::property("autoemit", [](E& e) { return makeVBool(e.autoemit); },
                    [](E& e, mvVariant* v) { e.setAutoemit(v->toBool()); }),
        // Read only here: a write goes on to the module's members.
        M::get("planeSize", [](E& e) { return makeVFloatPtr(&e.planeSize, &e); }),
        M::property("particleSize", [](E& e) { return makeVFloatPtr(&e.particleSize, &e); },
                    [](E& e, mvVariant* v) { e.particleSize = v->toFloat(); }),
        M::property("particleAirResist", [](E& e) { return makeVFloatPtr(&e.particleAirResist, &e); },
                    [](E& e, mvVariant* v) { e.particleAirResist = v->toFloat(); }),
        M::property("density", [](E& e) { return makeVFloatPtr(&e.density, &e); },
                    [](E& e, mvVariant* v) { e.density = v->toFloat(); }),
        // A write through the returned value renames the texture without telling the item;
        // the property write refreshes it.
        M::property("texture", [](E& e) { return makeVStringPtr(&e.m_pointData.material.texture[0], &e); },
                    [](E& e, mvVariant* v) {
                        e.m_pointData.material.texture[0] = v->toText();
                        mvVideo* const device = e.video();
                        // Before the item exists there is nothing to refresh; createPrimitiveItem
                        // later receives the same m_pointData with the new name.
                        if (e.m_pointItem && device) device->updatePrimitiveItem(e.m_pointItem, &e.m_pointData);
                    }),
        M::property("color", [](E& e) { return makeVInt(static_cast<int32_t>(e.color.toU32())); },
                    [](E& e, mvVariant* v) { e.color = mvColor(static_cast<uint32_t>(v->toInt())); }),
        M::property("particleBlend", [](E& e) { return makeVInt(e.particleBlend); },
                    [](E& e, mvVariant* v) { e.particleBlend = v->toInt(); }),
        M::property("sortParticles", [](E& e) { return makeVBool(e.sortParticles); },
                    [](E& e, mvVariant* v) { e.sortParticles = v->toBool(); }),
        M::property("ownerVelocity", [](E& e) { return makeVFloatPtr(&e.ownerVelocity, &e); },
                    [](E& e, mvVariant* v) { e.ownerVelocity = v->toFloat(); }),
        M::property("maxDistance", [](E& e) { return makeVFloatPtr(&e.maxDistance, &e); },
                    [](E& e, mvVariant* v) { e.maxDistance = v->toFloat(); }),
    });
    return table;
}

// The centre follows at the next update. Explicit emit positions are offset by the new value at
// once.
void mvParticleEmitter::setPosition(const mvVector3& newPosition) {
    position = newPosition;
}

void mvParticleEmitter::setDirection(const mvVector3& newDirection) {
    direction = newDirection;
}

// Affects only later launches; particles already in flight keep their velocity.
void mvParticleEmitter::setOrientation(const mvQuaternion& newOrientation) {
    orientation = newOrientation;
}

void mvParticleEmitter::setActive(bool newActive) {
    active = newActive;
}

// Switching this off stops automatic emission only, since update still moves the particles already
// out.
void mvParticleEmitter::setAutoemit(bool newAutoemit) {
    autoemit = newAutoemit;
}

float mvParticleEmitter::sumTerms(const std::vector<mvEmitterTerm>& terms) {
    float sum = 0;
    for (size_t i = 0; i < terms.size(); ++i) {
        // Copied, because toFloat may add terms and reallocate the vector, which would leave a
        // reference dangling.
        const mvEmitterTerm term = terms[i];
        sum += term.value->toFloat() * term.factor;
    }
    return sum;
}

float mvParticleEmitter::emissionRate() const {
    // With density 20 and one term of value 3 and factor 2 the rate is 26. Negative terms can
    // bring it to zero or below, which update treats as no emission.
    return density + sumTerms(densityTerms);
}

void mvParticleEmitter::followCentre(const mvVector3& centre, const mvMatrix& matrix) {
    // Stays 0 until moveParticles measures it again about the new centre.
    m_radius = 0;
    m_centre = centre;
    setMatrix(matrix);
}

bool mvParticleEmitter::update(float dt) {
    m_radius = 0;
    // The centre has to be set before emission, because instantEmit launches from it.
    m_centre = owner() ? owner()->matrix().transformPoint(position) : position;
    setMatrix(mvMatrix(m_centre));
    if (autoemit) {
        const float rate = emissionRate();
        // Keeps 1 / rate finite and positive.
        if (rate > 0) {
            emitAccumulator += dt;
            // At rate 20 the interval is 0.05 s: a step of 0.12 s from zero emits one particle and
            // leaves 0.07 s for the next update.
            if (emitAccumulator > 1 / rate) {
                emitAccumulator -= 1 / rate;
                instantEmit(1);
            }
        }
    }
    // Runs after emission, so a new particle already ages and moves by dt in this update.
    moveParticles(dt);
    return mvModule::update(dt);
}

void mvParticleEmitter::instantEmit(int32_t count) {
    if (!video() || isDestroyed() || count <= 0) return;
    const size_t passes = std::max<size_t>(1, emitPositions.size());
    // Dividing the limit avoids overflow in count times passes. With 3 emit positions the largest
    // count is 65536 / 3 = 21845.
    if (count > MAX_BATCH / int64_t(passes)) {
        reportScriptError(nullptr, "Particle batch too large (limit is " + std::to_string(MAX_BATCH) + " particles)");
        return;
    }
    // A term's value may delete us: held for the batch, which ends with us.
    const mvHeldModule self(this);
    for (size_t pass = 0; pass < passes; ++pass) {
        for (int32_t k = 0; k < count; ++k) {
            // The owner is looked up each time: a term's value may run code that moves us.
            mvModule* holder = owner();
            const mvMatrix ownerMatrix = holder ? holder->matrix() : mvMatrix();
            // The owner's velocity is taken at the emitter's centre, passed as an offset from the
            // owner's position. Without an owner the matrix is the default one and the velocity
            // the default vector.
            const mvVector3 velocity = holder ? holder->pointVelocity(m_centre - ownerMatrix.position()) : mvVector3();
            const mvVector3 point =
                emitPositions.empty() ? m_centre : ownerMatrix.transformPoint(emitPositions[pass] + position);
            mvParticle* particle = newParticle(point, velocity);
            if (!particle) return;
            addParticle(particle);
        }
    }
}

mvParticle* mvParticleEmitter::newParticle(const mvVector3& point, const mvVector3& launchVelocity) {
    if (isDestroyed()) return nullptr;
    const float speedFraction = randomFraction();
    float speed = lerp(minSpeed, maxSpeed, speedFraction);
    speed += sumTerms(speedTerms);
    // Tested before taking from the pool, so an early return cannot lose a particle.
    if (isDestroyed()) return nullptr;
    mvParticle* particle = mvParticlePool::instance().take();
    particle->position = point;
    // Angles are in radians, so the default maximum of 0.5 is about 29 degrees.
    const float tilt = lerp(minAngle, maxAngle, randomFraction());
    const float roll = randomFraction() * TWO_PI;
    // The tilt turns about an axis across the direction; one along z has none across z.
    mvVector3 across = direction.cross({0, 0, 1});
    // For direction (0,0,1) the first product is zero and this one gives (0,1,0).
    if (across.isZero()) across = direction.cross({1, 0, 0});
    const mvQuaternion rollTurn(roll, direction);
    const mvQuaternion tiltTurn(tilt, across);
    mvVector3 launch = (tiltTurn * rollTurn).rotate(direction);
    launch = orientation.rotate(launch);
    // The launch direction goes through the emitter's orientation first, then the owner's matrix
    // into world space.
    if (mvModule* holder = owner()) launch = holder->matrix().transformDirection(launch);
    // ownerVelocity is the share of the launch velocity inherited: 1 takes all of it, 0 none.
    particle->velocity = launch * speed + launchVelocity * ownerVelocity;
    particle->life = lerp(minLife, maxLife, randomFraction());
    particle->age = 0;
    if (!colorRanges.empty()) {
        const size_t k = size_t(mvRand()) % colorRanges.size();
        particle->colorRange = colorRanges[k] * color;
    } else {
        particle->colorRange = mvColorRange(color, color);
    }
    // A pooled particle may still carry these from its previous use; a stale childEmitter would
    // point to another emitter's child.
    particle->emitAccumulator = 0;
    particle->childEmitter = nullptr;
    return particle;
}

void mvParticleEmitter::moveParticles(float dt) {
    mvParticlePool& pool = mvParticlePool::instance();
    float largest = 0;
    size_t kept = 0;
    // Survivors are packed to the front in their existing order. The write position never passes
    // the read position, so the list can be rewritten while it is walked.
    for (mvParticle* particle : m_particles) {
        particle->age += dt;
        if (particle->age >= particle->life) {
            pool.giveBack(particle);
            continue;
        }
        // The position advances with the velocity from before this step; gravitation and drag act
        // on the next one.
        particle->position += particle->velocity * dt;
        // Drag is proportional to velocity: with no gravitation, speed 10, resistance 0.1 and dt
        // 0.1 give 9.9.
        particle->velocity += (gravitation - particle->velocity * particleAirResist) * dt;
        largest = std::max(largest, particle->position.distanceSquared(m_centre));
        m_particles[kept++] = particle;
    }
    m_particles.resize(kept);
    // Squared distances are compared, so one root is enough. With no survivors the radius is 0,
    // and prepareDraw then skips the emitter.
    m_radius = std::sqrt(largest);
}

bool mvParticleEmitter::isVisible() const {
    const mvVideo* const device = video();
    if (!device) return false;
    // Without a distance of its own, an emitter farther than 100 radii is not drawn.
    mvDrawLimits limits;
    limits.apply = true;
    // A radius of 2 gives a limit of 200 when maxDistance is 0.
    limits.maxDistance = maxDistance != 0 ? maxDistance : m_radius * 100;
    return isSphereVisible({device->eye, device->viewVector, device->viewSlope}, m_centre, m_radius, limits);
}

bool mvParticleEmitter::prepareDraw() {
    if (m_radius == 0 || !isVisible()) return false;
    // Must come before fillPoints, which writes one point per particle without checking the
    // array's size.
    refreshPointItem(int32_t(m_particles.size()));
    // The item's reports ran handlers, which may have freed the emitter or its device.
    const mvVideo* const device = video();
    if (isDestroyed() || !device) return false;
    if (sortParticles) {
        const mvVector3 eye = device->eye;
        // Keys are computed once before sorting, so they cannot change between comparisons. Far
        // particles come first so that nearer ones blend over them.
        for (mvParticle* particle : m_particles) particle->sortKey = particle->position.distanceSquared(eye);
        std::stable_sort(m_particles.begin(), m_particles.end(), fartherThan);
    }
    m_pointData.pointSize = particleSize;
    fillPoints();
    return true;
}

float mvParticleEmitter::sizeFactor(float age) const {
    // With factor 0.5, start 1 and end 3, age 2 gives 1.5 and any age from 3 on gives 2.
    if (age <= scaleStart) return 1;
    return 1 + scaleFactor * (std::min(age, scaleEnd) - scaleStart);
}

void mvParticleEmitter::fillPoints() {
    mvPoint* points = m_points.data();
    for (size_t i = 0; i < m_particles.size(); ++i) {
        const mvParticle& particle = *m_particles[i];
        mvPoint& point = points[i];
        point.position = particle.position;
        // moveParticles retires a particle once its age reaches its life, so survivors of that
        // pass have a fraction below 1.
        point.color = particle.colorRange.at(particle.age / particle.life) * color;
        point.size = sizeFactor(particle.age);
    }
}

void mvParticleEmitter::refreshPointItem(int32_t count) {
    m_pointData.count = count;
    // The array never shrinks, so a smaller count only changes how many points are drawn.
    if (m_pointCapacity >= count) return;
    // Rounds up to whole blocks of 64: 64 needs one block, 65 needs two and gives a capacity of
    // 128.
    const int64_t blocks = (int64_t{count} + 63) / 64;
    m_pointCapacity = int32_t(blocks * 64);
    m_points.assign(size_t(m_pointCapacity), mvPoint({0, 0, 0}, mvColor(), 0));
    // assign may have reallocated, so the record must take the new address before the item hears
    // of it. The old points are not kept, as fillPoints rewrites those in use.
    m_pointData.points = m_points.data();
    if (particleBlend == BLEND_ADDITIVE) m_pointData.material.flags |= MATERIAL_ADDITIVE;
    if (particleBlend == BLEND_ADDITIVE_ALPHA) m_pointData.material.flags |= MATERIAL_ALPHA_ADDITIVE;
    mvVideo* const device = video();
    if (!device || isDestroyed()) return;
    if (m_pointItem) device->updatePrimitiveItem(m_pointItem, &m_pointData);
    else m_pointItem = device->createPrimitiveItem(this, &m_pointData, POINT_ITEM_FLAGS);
}

void mvParticleEmitter::deleteVideoItems() {
    mvModule::deleteVideoItems();
    // The base call deals with the items themselves; this drops the pointer so that nothing
    // updates an item already gone.
    m_pointItem = nullptr;
}

void mvParticleEmitter::forgetChildEmitter(const mvParticleEmitter* child) {
    for (mvParticle* particle : m_particles) {
        // Only the address is compared and the child is not read.
        if (particle->childEmitter == child) particle->childEmitter = nullptr;
    }
}
