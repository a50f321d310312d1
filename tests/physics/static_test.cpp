// Static collision meshes: the build (triangle counts, materials, world vertices), the tree's
// shape and split axes, later meshes, the scene reader's child factory and visibility.
#include <gtest/gtest.h>

#include "physicsTesting.h"
#include "support/mvMathTesting.h"
#include "support/mvTestRays.h"

namespace {

class StaticTest : public PhysicsTest {
protected:
    // A strip of n triangles along x, each spanning 1 unit, first vertex at x = i * gap.
    static TestMesh strip(int n, float gap = 1) {
        TestMesh mesh;
        for (int i = 0; i < n; ++i) {
            const float x = float(i) * gap;
            mesh.addVertex({x, 0, 0});
            mesh.addVertex({x, 0, 1});
            mesh.addVertex({x + 1, 0, 1});
            const uint32_t b = uint32_t(3 * i);
            mesh.indices.insert(mesh.indices.end(), {b, b + 1, b + 2});
        }
        mesh.addMaterial(0, uint32_t(mesh.indices.size()));
        return mesh;
    }
    mvStaticObj* build(TestMesh mesh) { return staticMesh(&root, std::move(mesh)); }
};

TEST_F(StaticTest, IndexCountsGiveWholeTriangles) {
    struct Case {
        size_t indices;
        bool built;
        uint32_t triangles;
    } cases[] = {{1, false, 0}, {2, false, 0}, {4, true, 1}, {5, true, 1}, {6, true, 2}};
    for (const Case& c : cases) {
        TestMesh mesh = strip(2);
        mesh.indices.resize(c.indices, 0);
        mesh.materials.clear();
        mvStaticObj* object = build(mesh);
        EXPECT_EQ(object->collStyle(), COLLSTYLE_MESH) << c.indices;
        EXPECT_EQ(object->collisionMesh() != nullptr, c.built) << c.indices;
        if (c.built) {
            EXPECT_EQ(object->collisionMesh()->triangleCount(), c.triangles);
            EXPECT_EQ(object->rayMesh(), object->collisionMesh());
            // One triangle: the root is that leaf.
            EXPECT_EQ(object->treeRoot() == &object->collisionMesh()->triangles[0], c.triangles == 1);
        } else {
            EXPECT_EQ(object->treeRoot(), nullptr);
        }
    }
}

TEST_F(StaticTest, OverlappingMaterialsGiveTheLaterIndex) {
    TestMesh mesh = strip(4);
    mesh.materials.clear();
    mesh.addMaterial(0, 9);
    mesh.addMaterial(6, 6, 0);
    mvStaticObj* object = build(mesh);
    const mvCollisionMesh* shape = object->collisionMesh();
    ASSERT_EQ(shape->triangleCount(), 4u);
    EXPECT_EQ(shape->materialBytes, (std::vector<uint8_t>{1, 0}));
    // The tree sorted the triangles along x, which is their stored order here.
    const int32_t expected[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shape->triangles[size_t(i)].material, expected[i]) << i;
}

TEST_F(StaticTest, TreeSplitsTheLongestAxisWithTiesToTheLater) {
    struct Case {
        mvVector3 spread;  // per-triangle offset of the first vertex
        int axis;
    } cases[] = {{{2, 0, 0}, 0}, {{2, 2, 0}, 1}, {{2, 2, 2}, 2}, {{0, 3, 0}, 1}};
    for (const Case& c : cases) {
        TestMesh mesh;
        // Four unit triangles placed in reverse order along the spread.
        for (int i = 3; i >= 0; --i) {
            const mvVector3 p = c.spread * float(i);
            const uint32_t b = uint32_t(mesh.vertices.size());
            mesh.addVertex(p);
            mesh.addVertex(p + mvVector3(0.5f, 0.5f, 0.5f));
            mesh.addVertex(p + mvVector3(0.5f, 0, 0));
            mesh.indices.insert(mesh.indices.end(), {b, b + 1, b + 2});
        }
        mesh.addMaterial(0, 12);
        mvStaticObj* object = build(mesh);
        const mvCollisionMesh* shape = object->collisionMesh();
        const auto* split = dynamic_cast<const mvPhysSplit*>(object->treeRoot());
        ASSERT_TRUE(split);
        // Sorted ascending along the chosen axis: triangle 0 is the one nearest the origin.
        const mvVector3& first = shape->corner(shape->triangles[0], 0);
        EXPECT_TRUE(vectorNear(first, {0, 0, 0})) << c.axis;
        const float lowEdge[] = {split->secondBox.min.x, split->secondBox.min.y, split->secondBox.min.z};
        const float spread[] = {c.spread.x, c.spread.y, c.spread.z};
        EXPECT_EQ(lowEdge[c.axis], 2 * spread[c.axis]) << c.axis;
        // Both boxes are exact and grew the object's bounds.
        EXPECT_TRUE(vectorNear(split->firstBox.min, {0, 0, 0}));
        EXPECT_TRUE(object->bounds.contains(c.spread * 3 + mvVector3(0.5f, 0.5f, 0.5f)));
    }
}

TEST_F(StaticTest, TreeQueryCollectsInTreeOrderAtMost256) {
    mvStaticObj* object = build(strip(300, 2));
    mvTriangleList found;
    object->treeRoot()->collect(found, {{-1, -1, -1}, {1000, 1, 2}});
    ASSERT_EQ(found.count(), 256);
    for (int i = 1; i < found.count(); ++i)
        EXPECT_LT(object->collisionMesh()->corner(*found[i - 1], 0).x, object->collisionMesh()->corner(*found[i], 0).x);
    // A box touching two leaves' boxes only at a face visits both.
    found.clear();
    object->treeRoot()->collect(found, {{1, -1, -1}, {2, 1, 2}});
    EXPECT_EQ(found.count(), 2);
}

TEST_F(StaticTest, LaterMeshesKeepTheFirstGeometry) {
    mvStaticObj* object = build(strip(2));
    const mvCollisionMesh* first = object->collisionMesh();
    TestMesh second = strip(5);
    mvMeshData data = second.data();
    object->meshLoaded(&data);
    EXPECT_EQ(object->collisionMesh(), first);
    EXPECT_EQ(object->collisionMesh()->triangleCount(), 2u);
    // A style set before loading keeps meshes from becoming geometry.
    auto* sphere = new mvStaticObj(&root);
    sphere->attachToOwner();
    sphere->setCollStyle(COLLSTYLE_ELLIPSOID);
    sphere->meshLoaded(&data);
    EXPECT_EQ(sphere->collisionMesh(), nullptr);
}

TEST_F(StaticTest, WorldVerticesUseTheMatrixAtBuildTime) {
    auto* object = new mvStaticObj(&root);
    object->attachToOwner();
    object->setMatrix(mvMatrix(mvVector3(10, 0, 0)));
    TestMesh mesh = strip(1);
    mvMeshData data = mesh.data();
    object->meshLoaded(&data);
    EXPECT_TRUE(vectorNear(object->collisionMesh()->worldVertices[0], {10, 0, 0}));
    EXPECT_EQ(object->collisionMesh()->vertexCount(), 0u);
    EXPECT_FALSE(object->isEnabled());
}

TEST_F(StaticTest, SceneChildrenAreStaticObjects) {
    auto* object = new mvStaticObj(&root);
    object->attachToOwner();
    for (const int32_t type : {0, 1, 2, 3}) {
        auto* child = dynamic_cast<mvStaticObj*>(object->createObject(type, object));
        ASSERT_TRUE(child);
        EXPECT_EQ(child->owner(), object);
        EXPECT_EQ(child->alwaysVisible, (type & 1) != 0);
        EXPECT_FALSE(child->isEnabled());
    }
    EXPECT_EQ(object->children().size(), 4u);
}

TEST_F(StaticTest, StylesWithoutGeometryGiveNoContacts) {
    mvPhysics* world = makeWorld();
    RecordingBody* body = ball(world, {0, 0.2f, 0});
    body->predictPose(H);
    mvContactBuffer contacts;
    // Mesh style set by script before any mesh: no tree; Box and None styles: nothing.
    for (const mvCollStyle style : {COLLSTYLE_MESH, COLLSTYLE_BOX, COLLSTYLE_NONE, 7}) {
        auto* object = new mvStaticObj(world);
        object->attachToOwner();
        object->setCollStyle(style);
        object->radius = 5;
        object->collideEllipsoid(contacts, *body);
        object->collideBox(contacts, *body);
        object->collideMesh(contacts, *body);
    }
    EXPECT_EQ(contacts.count(), 0);
}

// A static object given a generated box is a ground: bodies rest on its top face and rays hit
// it, whether it is placed before or after the box is made, and it moves with the object.
TEST_F(StaticTest, GeneratedBoxIsAGround) {
    const struct {
        const char* name;
        bool placeFirst;
        float y;  // the top face after the scene is built
    } cases[] = {{"placed, then the box made", true, 0}, {"the box made, then placed", false, 0}};
    for (const auto& c : cases) {
        mvPhysics* world = makeWorld();
        auto* ground = new mvStaticObj(world);
        ground->attachToOwner();
        if (c.placeFirst) callWith(*ground, "setPosition", {0, -0.5f, 0});
        callWith(*ground, "genMeshBox", {20, 1, 20});
        if (!c.placeFirst) callWith(*ground, "setPosition", {0, -0.5f, 0});
        EXPECT_EQ(call(*ground, "collstyle"), "1") << c.name;
        RecordingBody* crate = box(world, {0, 3, 0}, {1, 1, 1});
        RecordingBody* sphere = ball(world, {3, 3, 0});
        crate->activate();
        sphere->activate();
        auto* rays = new RayBody(world);
        rays->attachToOwner();
        RecordingRay* ray = rays->addRay();
        ray->setRay(0, {-4, 5, 2}, {0, -10, 0});
        rays->registerRays();
        steps(world, 2 * 512);
        EXPECT_NEAR(crate->position.y, c.y + 0.5f, 0.05f) << c.name;
        EXPECT_NEAR(sphere->position.y, c.y + 0.5f, 0.05f) << c.name;
        EXPECT_LT(crate->velocity.length(), 0.5f) << c.name;
        ASSERT_FALSE(ray->hits.empty()) << c.name;
        EXPECT_NEAR(ray->hits.back().fraction, 0.5f, 1e-5f) << c.name;
        EXPECT_EQ(ray->hits.back().hit.object, ground) << c.name;
        EXPECT_TRUE(vectorNear(ray->hits.back().hit.normal, {0, 1, 0})) << c.name;
        world->destroyAndRelease();
    }
}

} // namespace
