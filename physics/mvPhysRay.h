// Rays: mvPhysRay is a bundle of line segments fixed in its owner's frame; mvRayObject is the
// mix-in of modules that own bundles and register with the physics world, which casts every
// bundle of every registered ray object once per sub-step and reports the nearest hit.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mvOrderedSet.h"
#include "core/mvVector3.h"
#include "physics/mvCollisionShapes.h"

class mvModule;
class mvRankingRay;
class mvRayObject;

class mvPhysRay {
public:
    // Appends itself to owner's bundles when there is an owner. All rays start as zero vectors.
    mvPhysRay(int32_t count, bool oneSided, mvRayObject* owner);
    // Leaves the owner's bundles.
    virtual ~mvPhysRay();
    mvPhysRay(const mvPhysRay&) = delete;
    mvPhysRay& operator=(const mvPhysRay&) = delete;

    // Ray index in the owner's frame: the segment from start to start + direction. Its world copy
    // is zero until the next updateWorld. An index outside the bundle changes nothing.
    virtual void setRay(int32_t index, const mvVector3& start, const mvVector3& direction);
    // The nearest hit of a cast (fraction 0 to 1 along the ray hit->rayIndex), the first found
    // of exact ties unless the bundle ranks ties; nothing here.
    virtual void onHit(float fraction, float dt, mvRayHit* hit);
    // The world segments and their box from the owner module's matrix; nothing without owner.
    virtual void updateWorld(float dt);

    mvRayObject* owner;
    mvModule* ownerModule;
    int32_t count;
    std::vector<mvVector3> localStarts;
    std::vector<mvVector3> localDirections;
    std::vector<mvVector3> worldStarts;
    std::vector<mvVector3> worldDirections;
    mvBoundingBox worldBox{};
    // Surfaces facing away from a ray (direction . normal >= 0) are not hit.
    uint8_t oneSided;
    // This bundle when it ranks equally near hits, else null: a cast of another keeps only its
    // nearest hit.
    mvRankingRay* const ranking;

protected:
    mvPhysRay(int32_t count, bool oneSided, mvRayObject* owner, mvRankingRay* ranking);
};

// A bundle that chooses among equally near hits: of hits within RAY_TIE of the nearest, a cast
// reports one of the objects tieRank ranks highest, the nearest of those, the first found of
// exact ties. tieRank is asked only where two hits tie.
class mvRankingRay : public mvPhysRay {
public:
    mvRankingRay(int32_t count, bool oneSided, mvRayObject* owner) : mvPhysRay(count, oneSided, owner, this) {}

    virtual int32_t tieRank(const mvCollisionObject& object) const = 0;
};

class mvRayObject {
public:
    mvRayObject() = default;
    // Deletes the bundles. It does not unregister: the world drops it when the module leaves.
    virtual ~mvRayObject();
    mvRayObject(const mvRayObject&) = delete;
    mvRayObject& operator=(const mvRayObject&) = delete;

    // Joins the ray objects of the physics world that owns this module; once until
    // unregistered. A module not under a physics world does not register.
    void registerRays();
    // Leaves the world's ray objects when registered.
    void unregisterRays();

    uint8_t registered = 0;
    // The bundles in the order they were made; a bundle leaves without a search of the others.
    mvOrderedSet<mvPhysRay> rays;
};

// The best fraction a cast starts from: the float with bit pattern 0x3F800008, just above 1.
inline constexpr float RAY_START_BEST = 1.0000009537f;
// Hit fractions this close count as equally near.
inline constexpr float RAY_TIE = 1e-4f;
