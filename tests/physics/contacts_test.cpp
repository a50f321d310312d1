// The contact tests on world shapes: one row per mover style against each other style, with
// count, normal, point, key offset and materials, and the generation order of a full buffer.
#include <cmath>

#include <gtest/gtest.h>

#include "support/mvMathTesting.h"
#include "physics/mvContactTests.h"

namespace {

// Fake identities: the tests never dereference them.
mvPhysObj* const MOVER = reinterpret_cast<mvPhysObj*>(uintptr_t(0x100));
mvCollisionObject* const MOVER_OBJECT = reinterpret_cast<mvCollisionObject*>(uintptr_t(0x100));
mvCollisionObject* const OTHER = reinterpret_cast<mvCollisionObject*>(uintptr_t(0x200));

mvCollisionMesh boxMesh(const mvVector3& min, const mvVector3& max) {
    mvCollisionMesh mesh;
    const mvBoundingBox b{min, max};
    for (int k = 0; k < 8; ++k) mesh.worldVertices.push_back(b.corner(k));
    return mesh;
}

// A square of two triangles facing up at height y, spanning -s..s, materials 0 and 1.
mvCollisionMesh floorMesh(float y, float s) {
    mvCollisionMesh mesh;
    mesh.worldVertices = {{-s, y, -s}, {-s, y, s}, {s, y, s}, {s, y, -s}};
    mesh.triangles = {mvPhysTriangle(0, 1, 2, 0), mvPhysTriangle(0, 2, 3, 1)};
    mesh.materialBytes = {1, 0};
    mesh.triangleVertexCount = 4;
    return mesh;
}

mvContactSide moverAt(const mvVector3& position, const mvVector3& centre, float radius, const mvVector3& velocity,
                      mvCollisionMesh* mesh = nullptr) {
    mvContactSide side;
    side.object = MOVER_OBJECT;
    side.body = MOVER;
    side.position = position;
    side.centre = centre;
    side.radius = radius;
    side.velocity = velocity;
    side.mesh = mesh;
    return side;
}

mvContactSide otherAt(const mvVector3& position, float radius, mvCollisionMesh* mesh = nullptr) {
    mvContactSide side;
    side.object = OTHER;
    side.position = position;
    side.centre = position;
    side.radius = radius;
    side.mesh = mesh;
    return side;
}

void expectContact(const mvContact& c, const mvVector3& normal, const mvVector3& point, float key) {
    EXPECT_TRUE(vectorNear(c.normal, normal)) << "normal";
    EXPECT_TRUE(vectorNear(c.point, point, 1e-4f)) << "point";
    EXPECT_NEAR(c.sortKey, key, 1e-3f);
    EXPECT_EQ(c.mover, MOVER);
    EXPECT_EQ(c.other, OTHER);
}

TEST(ContactTests, SphereMover) {
    mvContactBuffer contacts;
    // Against a sphere body: the key is exactly the offset, whatever the speed.
    sphereAgainstSphere(contacts, moverAt({0, 1.5f, 0}, {0, 1.4f, 0}, 0.5f, {0, -3, 0}), otherAt({}, 1), 0,
                        mvKeyTerm::None);
    ASSERT_EQ(contacts.count(), 1);
    expectContact(contacts[0], {0, 1, 0}, {0, 1, 0}, 0);
    // Against a static sphere: offset -3000 plus the approach; R + r exactly gives none.
    contacts.clear();
    sphereAgainstSphere(contacts, moverAt({0, 1.5f, 0}, {0, 1.4f, 0}, 0.5f, {0, -3, 0}), otherAt({}, 1), -3000,
                        mvKeyTerm::MoverVelocity);
    sphereAgainstSphere(contacts, moverAt({0, 1.5f, 0}, {0, 1.5f, 0}, 0.5f, {0, -3, 0}), otherAt({}, 1), -3000,
                        mvKeyTerm::MoverVelocity);
    ASSERT_EQ(contacts.count(), 1);
    expectContact(contacts[0], {0, 1, 0}, {0, 1, 0}, -3003);

    // Sinking into a box body's top far from the diagonal: one contact from the face under it.
    mvCollisionMesh box = boxMesh({-5, -1, -5}, {5, 0, 5});
    contacts.clear();
    sphereAgainstBox(contacts, moverAt({3, 0.45f, -1}, {3, 0.45f, -1}, 0.5f, {0, -2, 0}), otherAt({0, -0.5f, 0}, 0, &box));
    ASSERT_EQ(contacts.count(), 1);
    expectContact(contacts[0], {0, 1, 0}, {3, -0.05f, -1}, -3002);
    EXPECT_EQ(contacts[0].otherMaterial, nullptr);
    // Touching an edge: both neighbouring faces' triangles, normal from the edge to the centre.
    contacts.clear();
    sphereAgainstBox(contacts, moverAt({5.3f, 0.3f, 2}, {5.3f, 0.3f, 2}, 0.5f, {}), otherAt({0, -0.5f, 0}, 0, &box));
    ASSERT_EQ(contacts.count(), 2);
    const mvVector3 n = mvVector3(1, 1, 0).normalized();
    for (int i = 0; i < 2; ++i) expectContact(contacts[i], n, mvVector3(5.3f, 0.3f, 2) - n * 0.5f, -3000);

    // Against triangles: normal up inside a face, the triangle's material byte.
    mvCollisionMesh floor = floorMesh(0, 5);
    contacts.clear();
    sphereAgainstTriangles(contacts, moverAt({2, 0.4f, -3}, {2, 0.4f, -3}, 0.5f, {0, -1, 0}), otherAt({}, 0, &floor));
    ASSERT_EQ(contacts.count(), 1);
    expectContact(contacts[0], {0, 1, 0}, {2, -0.1f, -3}, -3001);
    EXPECT_EQ(contacts[0].otherMaterial, &floor.materialBytes[1]);
    EXPECT_EQ(contacts[0].moverMaterial, nullptr);
}

TEST(ContactTests, BoxMover) {
    mvContactBuffer contacts;
    // A unit box whose bottom face sank into a sphere's top: the nearest point of the face.
    mvCollisionMesh mover = boxMesh({-0.5f, 0.9f, -0.5f}, {0.5f, 1.9f, 0.5f});
    contacts.clear();
    boxAgainstSphere(contacts, moverAt({0, 1.4f, 0}, {0, 1.4f, 0}, 0.87f, {0, -1, 0}, &mover), otherAt({}, 1));
    ASSERT_EQ(contacts.count(), 2);  // both triangles of the bottom face reach the centre line
    expectContact(contacts[0], {0, 1, 0}, {0, 1, 0}, -3001);

    // Box against box: a mover edge through the other's top face sorts first (-5000).
    mvCollisionMesh tilted;
    const mvQuaternion turn(0.3f, mvVector3(0, 0, 1));
    const mvBoundingBox local{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    for (int k = 0; k < 8; ++k) tilted.worldVertices.push_back(turn.rotate(local.corner(k)) + mvVector3(0, 0.55f, 0));
    mvCollisionMesh slab = boxMesh({-3, -1, -3}, {3, 0, 3});
    contacts.clear();
    boxAgainstBox(contacts, moverAt({0, 0.55f, 0}, {0, 0.55f, 0}, 0.87f, {}, &tilted), otherAt({0, -0.5f, 0}, 0, &slab));
    ASSERT_GE(contacts.count(), 2);
    EXPECT_TRUE(vectorNear(contacts[0].normal, {0, 1, 0}));
    EXPECT_NEAR(contacts[0].sortKey, -5000, 1e-3f);
    EXPECT_NEAR(contacts[0].point.y, 0, 1e-5f);
    contacts.sortByKey();
    EXPECT_NEAR(contacts[0].sortKey, -5000, 1e-3f);

    // Box against triangles: its four vertical edges cross the floor (-3000); the floor's
    // edges are far from its faces.
    mvCollisionMesh floor = floorMesh(0, 5);
    mvCollisionMesh sunk = boxMesh({1.5f, -0.1f, -2.5f}, {2.5f, 0.9f, -1.5f});
    contacts.clear();
    boxAgainstTriangles(contacts, moverAt({2, 0.4f, -2}, {2, 0.4f, -2}, 0.87f, {}, &sunk), otherAt({}, 0, &floor));
    ASSERT_EQ(contacts.count(), 4);
    for (int i = 0; i < contacts.count(); ++i) {
        EXPECT_TRUE(vectorNear(contacts[i].normal, {0, 1, 0}));
        EXPECT_NEAR(contacts[i].sortKey, -3000, 1e-3f);
        EXPECT_NEAR(contacts[i].point.y, 0, 1e-5f);
        EXPECT_EQ(contacts[i].otherMaterial, &floor.materialBytes[1]);
    }
    // A flat sliver crossing the box sideways: its edges cross the box's side faces, whose
    // normals lie across the sliver's own; pushing the box sideways there would only shake a
    // box resting on it, so no contact comes of it.
    mvCollisionMesh sliver;
    sliver.worldVertices = {{-3, 0, -0.1f}, {3, 0, -0.1f}, {0, 0, 0.1f}};
    sliver.triangles = {mvPhysTriangle(0, 1, 2, 0)};
    sliver.materialBytes = {1};
    sliver.triangleVertexCount = 3;
    mvCollisionMesh centred = boxMesh({-0.5f, -0.1f, -0.5f}, {0.5f, 0.9f, 0.5f});
    contacts.clear();
    boxAgainstTriangles(contacts, moverAt({0, 0.4f, 0}, {0, 0.4f, 0}, 0.87f, {}, &centred), otherAt({}, 0, &sliver));
    EXPECT_EQ(contacts.count(), 0);
}

TEST(ContactTests, MeshMover) {
    mvContactBuffer contacts;
    // A mover triangle facing down sunk into a sphere: the normal is the triangle's back.
    mvCollisionMesh plate = floorMesh(0.9f, 0.3f);
    plate.materialBytes = {1, 1};
    contacts.clear();
    trianglesAgainstSphere(contacts, moverAt({0, 0.9f, 0}, {0, 0.9f, 0}, 0.5f, {}, &plate), otherAt({}, 1));
    ASSERT_EQ(contacts.count(), 2);
    expectContact(contacts[0], {0, -1, 0}, {0, -1, 0}, -3000);
    EXPECT_EQ(contacts[0].moverMaterial, &plate.materialBytes[0]);

    // Mesh against box: the box's vertical edges through the mover's triangles.
    mvCollisionMesh box = boxMesh({-0.1f, -1, -0.1f}, {0.1f, 1, 0.1f});
    contacts.clear();
    trianglesAgainstBox(contacts, moverAt({0, 0.9f, 0}, {0, 0.9f, 0}, 0.5f, {}, &plate), otherAt({}, 0, &box));
    ASSERT_GT(contacts.count(), 0);
    EXPECT_TRUE(vectorNear(contacts[0].normal, {0, -1, 0}));
    EXPECT_NEAR(contacts[0].sortKey, -3000, 1e-3f);

    // Mesh against mesh: a vertical mover triangle through the floor; its edges cross the
    // floor (-1000, floor normal), the floor's edges cross it (0).
    mvCollisionMesh blade;
    blade.worldVertices = {{-1, -0.5f, 0.1f}, {1, -0.5f, 0.1f}, {0, 1, 0.1f}};
    blade.triangles = {mvPhysTriangle(0, 1, 2, 0)};
    blade.materialBytes = {1};
    blade.triangleVertexCount = 3;
    mvCollisionMesh floor = floorMesh(0, 5);
    contacts.clear();
    trianglesAgainstTriangles(contacts, moverAt({}, {}, 1, {}, &blade), otherAt({}, 0, &floor), false);
    ASSERT_GT(contacts.count(), 0);
    bool sawMoverEdge = false;
    for (int i = 0; i < contacts.count(); ++i) {
        if (contacts[i].sortKey < -500) {
            sawMoverEdge = true;
            EXPECT_TRUE(vectorNear(contacts[i].normal, {0, 1, 0}));
        }
        EXPECT_EQ(contacts[i].moverMaterial, &blade.materialBytes[0]);
    }
    EXPECT_TRUE(sawMoverEdge);
    // The corner filter: no mover corner in the box of a floor triangle far away.
    mvCollisionMesh farFloor = floorMesh(0, 5);
    for (mvVector3& v : farFloor.worldVertices) v.x += 100;
    contacts.clear();
    trianglesAgainstTriangles(contacts, moverAt({}, {}, 1, {}, &blade), otherAt({}, 0, &farFloor), true);
    EXPECT_EQ(contacts.count(), 0);
}

TEST(ContactTests, MissingShapesGiveNoContacts) {
    mvContactBuffer contacts;
    mvCollisionMesh corners = boxMesh({0, 0, 0}, {1, 1, 1});
    mvCollisionMesh floor = floorMesh(0, 5);
    floor.worldVertices.resize(2);  // a box update shrank the world array below the triangles
    sphereAgainstBox(contacts, moverAt({}, {}, 1, {}), otherAt({}, 0, nullptr));
    sphereAgainstTriangles(contacts, moverAt({}, {}, 1, {}), otherAt({}, 0, &floor));
    boxAgainstTriangles(contacts, moverAt({}, {}, 1, {}, &corners), otherAt({}, 0, &floor));
    trianglesAgainstSphere(contacts, moverAt({}, {}, 1, {}, &floor), otherAt({}, 1));
    EXPECT_EQ(contacts.count(), 0);
}

TEST(ContactTests, FullBufferKeepsTheFirstGenerated) {
    mvContactBuffer contacts;
    // 300 triangles under a sphere: the first 256 in stored order are kept.
    mvCollisionMesh many;
    many.worldVertices = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
    many.triangleVertexCount = 3;
    for (int i = 0; i < 300; ++i) many.triangles.push_back(mvPhysTriangle(0, 1, 2, i));
    many.materialBytes.assign(300, 1);
    sphereAgainstTriangles(contacts, moverAt({0, 0.4f, 0}, {0, 0.4f, 0}, 0.5f, {}), otherAt({}, 0, &many));
    ASSERT_EQ(contacts.count(), 256);
    EXPECT_EQ(contacts[255].otherMaterial, &many.materialBytes[255]);
    EXPECT_EQ(contacts.append(), nullptr);
}

TEST(ContactTests, SortIsStableAndByKey) {
    mvContactBuffer contacts;
    const float keys[] = {0, -3000, -1000, -3000, 5, -3000};
    for (int i = 0; i < 6; ++i) {
        mvContact* c = contacts.append();
        c->sortKey = keys[i];
        c->point = {float(i), 0, 0};
    }
    contacts.sortByKey();
    const float order[] = {1, 3, 5, 2, 0, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(contacts[i].point.x, order[i]);
}

} // namespace
