// Which contact test answers each pair: every mover style against every body style and every
// static style, with the kinds of contact (key offsets) and the material sides they give.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "core/mvConstants.h"
#include "physicsTesting.h"

namespace {

class DispatchTest : public PhysicsTest {
protected:
    // A unit cube of twelve outward triangles, centred on the origin.
    static TestMesh cube() {
        TestMesh shape;
        for (int k = 0; k < 8; ++k) shape.addVertex(mvBoundingBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}.corner(k));
        for (const auto& f : BOX_FACES) {
            const uint32_t c = uint32_t(f[0]), t = uint32_t(f[1]), u = uint32_t(f[2]);
            const uint32_t o = uint32_t(f[1] + f[2] - f[0]);
            shape.indices.insert(shape.indices.end(), {c, u, t, o, t, u});
        }
        shape.addMaterial(0, 36);
        return shape;
    }
    // A body of style at p, its shape predicted (at rest, so keys are the offsets alone).
    mvPhysObj* body(mvCollStyle style, const mvVector3& p) {
        RecordingBody* b = ball(world, p);
        if (style == COLLSTYLE_BOX) {
            b->setCollStyle(COLLSTYLE_BOX);
            b->meshBounds = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
        } else if (style == COLLSTYLE_MESH) {
            b->setCollStyle(COLLSTYLE_NONE);
            TestMesh shape = cube();
            mvMeshData data = shape.data();
            b->meshLoaded(&data);
        }
        b->predictPose(H);
        return b;
    }
    mvStaticObj* fixed(mvCollStyle style, const mvVector3& p) {
        auto* object = new mvStaticObj(world);
        object->attachToOwner();
        object->position = p;
        object->radius = 0.5f;
        if (style == COLLSTYLE_ELLIPSOID) {
            object->setCollStyle(style);
        } else {
            object->setMatrix(mvMatrix(p));
            TestMesh shape = cube();
            mvMeshData data = shape.data();
            object->meshLoaded(&data);
        }
        return object;
    }
    struct Kinds {
        std::set<int> offsets;
        bool moverMaterial = false, otherMaterial = false;
    };
    static Kinds ask(mvCollisionObject& other, mvPhysObj& mover) {
        mvContactBuffer contacts;
        if (mover.collStyle() == COLLSTYLE_ELLIPSOID) other.collideEllipsoid(contacts, mover);
        if (mover.collStyle() == COLLSTYLE_BOX) other.collideBox(contacts, mover);
        if (mover.collStyle() == COLLSTYLE_MESH) other.collideMesh(contacts, mover);
        Kinds kinds;
        for (int i = 0; i < contacts.count(); ++i) {
            kinds.offsets.insert(int(std::lround(contacts[i].sortKey)));
            kinds.moverMaterial |= contacts[i].moverMaterial != nullptr;
            kinds.otherMaterial |= contacts[i].otherMaterial != nullptr;
        }
        return kinds;
    }

    mvPhysics* world = makeWorld();
};

constexpr mvCollStyle S = COLLSTYLE_ELLIPSOID, B = COLLSTYLE_BOX, M = COLLSTYLE_MESH;

struct Row {
    mvCollStyle mover, other;
    bool otherIsStatic;
    mvVector3 at;  // the other's position; the mover sits at the origin
    std::set<int> offsets;
    bool moverMaterial, otherMaterial;
};

TEST_F(DispatchTest, EveryStylePair) {
    const mvVector3 near(0.6f, 0.3f, 0.2f), stacked(0.6f, 1.0f, 0.2f), resting(0.6f, 0.95f, 0.2f);
    const Row rows[] = {
        // Bodies as the other side.
        {S, B, false, near, {-3000}, false, false},
        {S, S, false, near, {0}, false, false},
        {S, M, false, near, {-3000}, false, true},
        {B, S, false, near, {-3000}, false, false},
        {B, B, false, resting, {-5000, -4000}, false, false},
        {B, B, false, near, {-5000}, false, false},  // deep: one contact along the parting axis
        {B, M, false, near, {-3000}, false, true},  // edges across the triangle's normal are left out
        {M, B, false, near, {-3000, -2000}, true, false},
        {M, S, false, near, {-3000}, true, false},
        {M, M, false, stacked, {0, -1000}, true, true},
        // Static objects as the other side.
        {S, S, true, near, {-3000}, false, false},
        {S, M, true, near, {-3000}, false, true},
        {B, S, true, near, {-3000}, false, false},
        {B, M, true, near, {-3000}, false, true},
        {M, S, true, near, {-3000}, true, false},
        {M, M, true, near, {0, -1000}, true, true},
    };
    for (const Row& row : rows) {
        mvPhysObj* mover = body(row.mover, {0, 0, 0});
        mvCollisionObject* other = row.otherIsStatic ? static_cast<mvCollisionObject*>(fixed(row.other, row.at))
                                                     : body(row.other, row.at);
        const Kinds kinds = ask(*other, *mover);
        EXPECT_EQ(kinds.offsets, row.offsets) << row.mover << " against " << row.other << (row.otherIsStatic ? " static" : "");
        EXPECT_EQ(kinds.moverMaterial, row.moverMaterial) << row.mover << " against " << row.other;
        EXPECT_EQ(kinds.otherMaterial, row.otherMaterial) << row.mover << " against " << row.other;
        // Without nonstatic collisions on either body, bodies give nothing; statics still do.
        mover->nonstaticCollisions = 0;
        EXPECT_EQ(ask(*other, *mover).offsets.empty(), !row.otherIsStatic);
        mover->destroyAndRelease();
        other->destroyAndRelease();
    }
}

} // namespace
