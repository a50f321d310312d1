// The spatial modules of the scene tree: mvObjectContainer (a module with a position, a world
// box and a radius that answers the box query and the search by name), mvSplit (a bounding-volume
// node of a loaded scene) and mvCandidateList (the box query's fixed result list).
#pragma once

#include <cstdint>
#include <string>

#include "core/mvVector3.h"
#include "engine/mvModule.h"

class mvObject;

// At most CAPACITY objects; a full list takes no more.
class mvCandidateList {
public:
    static constexpr int32_t CAPACITY = 256;

    // False (nothing stored) when the list is full.
    bool append(mvObject* object) {
        if (full()) return false;
        objects[count++] = object;
        return true;
    }
    void clear() { count = 0; }
    bool full() const { return count >= CAPACITY; }

    mvObject* objects[CAPACITY];
    int32_t count = 0;
};

class mvObjectContainer : public mvModule {
public:
    explicit mvObjectContainer(mvModule* owner);

    const char* className() const override { return "mvObjectContainer"; }
    mvObjectContainer* asObjectContainer() final { return this; }

    // The owner's answer for the point moved by position.
    mvVector3 pointVelocity(const mvVector3& point) override;
    // The nearest object at or above this container (through containers) hears first that the
    // child's subtree leaves (subtreeLeaving).
    void removeChild(mvModule* child) override;

    // Box query: false when bounds miss box (touching counts); otherwise the child containers
    // from the last to the first collect into list, and true.
    virtual bool collectOverlapping(mvCandidateList* list, const mvBoundingBox* box);
    // The first object named name in the subtree, depth first, later children first.
    virtual mvObject* findObject(const std::string& name);

    mvVector3 position{0, 0, 0};
    mvBoundingBox bounds{};  // world box of the box query
    float radius = 0;        // bounding-sphere radius about position

protected:
    // Tells the nearest object at or above from, through containers, that subtree leaves.
    static void tellSubtreeLeaving(mvModule* from, mvModule& subtree);
    // Asks the child containers from the last to the first; true when one answered true.
    bool collectFromChildren(mvCandidateList* list, const mvBoundingBox* box);
};

// A bounding-volume node of a loaded scene: position (the centre of bounds) and radius are in
// world coordinates; its matrix stays the identity.
class mvSplit : public mvObjectContainer {
public:
    explicit mvSplit(mvModule* owner);

    const char* className() const override { return "mvSplit"; }

    // Culled as a sphere against the current camera's view cone.
    bool prepareDraw() override;
    // False when bounds miss box; otherwise true when a child container answered true.
    bool collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) override;
};
