// Scene objects: world transform, change of owner, search by name, box query, containment,
// culling and the mesh record's invariants.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/moduleTesting.h"
#include "support/mvMathTesting.h"
#include "render/mvChaseCamera.h"
#include "scene/mvCulling.h"
#include "scene/mvObject.h"

namespace {

// Checks objects in a small module tree: how matrices follow owners, how names and boxes are
// searched, and how an object grows to contain another. Tests set positions and orientations
// directly and then call root.update(), which brings the world matrices up to date, before reading
// matrix(). The culling and mesh record tests need no tree and run tables of cases against free
// functions.
class SceneObjectTest : public TreeTest {
protected:
    // Attaches the object before returning it, so the order of calls is the order of children, on
    // which the search and query tests rely.
    mvObject* object(mvModule* owner, const std::string& name = "") {
        auto* o = new mvObject(owner);
        o->attachToOwner();
        o->name = name;
        return o;
    }
};

mvQuaternion turn(float angle, const mvVector3& axis) {
    return mvQuaternion(angle, axis);
}

TEST_F(SceneObjectTest, WorldMatrixOfAThreeLevelChain) {
    mvObject* a = object(&root);
    mvObject* b = object(a);
    mvObject* c = object(b);
    a->position = {10, 0, 0};
    a->orientation = turn(1.5707964f, {0, 1, 0});
    b->position = {0, 5, 0};
    b->orientation = turn(0.5f, {1, 0, 0});
    c->position = {1, 2, 3};
    root.update(0.01f);
    // Row vectors: a point goes through c's own transform, then b's, then a's.
    const mvMatrix expected = c->localMatrix() * b->localMatrix() * a->localMatrix();
    EXPECT_TRUE(floatsNear(c->matrix().m, expected.m, 16, 1e-5f)) << c->matrix() << " vs " << expected;
    // Says the same without a matrix product: c's position is carried through b and then a, which
    // would expose a product taken in the wrong order.
    EXPECT_TRUE(vectorNear(c->matrix().position(), a->localMatrix().transformPoint(b->localMatrix().transformPoint({1, 2, 3}))));

    // A bone-driven object keeps the matrix it was given.
    c->boneDriven = 1;
    c->setMatrix(mvMatrix(mvVector3(7, 7, 7)));
    root.update(0.01f);
    EXPECT_TRUE(vectorNear(c->matrix().position(), {7, 7, 7}));
}

TEST_F(SceneObjectTest, ReparentingUnderAMovedAndRotatedOwnerKeepsTheWorldMatrix) {
    mvObject* owner = object(&root);
    owner->position = {3, -4, 8};
    owner->orientation = turn(0.7f, mvVector3(1, 2, 3).normalized());
    mvObject* moving = object(&root);
    moving->position = {1, 2, 3};
    moving->orientation = turn(-1.1f, {0, 0, 1});
    // The matrix has to be current here, since it is the reference for every comparison below.
    root.update(0.01f);
    const mvMatrix before = moving->matrix();

    moving->setOwner(owner);
    EXPECT_EQ(moving->owner(), owner);
    // Checked before the next update as well as after it. The second check shows that position and
    // orientation were rewritten relative to the new owner, because the update builds the matrix
    // from them.
    EXPECT_TRUE(floatsNear(moving->matrix().m, before.m, 16, 1e-4f)) << moving->matrix() << " vs " << before;
    root.update(0.01f);
    EXPECT_TRUE(floatsNear(moving->matrix().m, before.m, 16, 1e-4f));

    moving->setOwner(&root);
    root.update(0.01f);
    EXPECT_TRUE(floatsNear(moving->matrix().m, before.m, 16, 1e-4f));
    // Directly under the root the local position is the world position again, so the two moves
    // together must give back the start, up to rounding.
    EXPECT_TRUE(vectorNear(moving->position, {1, 2, 3}, 1e-4f));
}

TEST_F(SceneObjectTest, FindObjectTestsItselfFirstAndPrefersTheLaterChild) {
    mvObject* top = object(&root, "wheel");
    mvObject* first = object(top, "axle");
    mvObject* second = object(top, "axle");
    mvObject* deep = object(first, "nut");
    // Added last, so it would win the search for "wheel" if children were looked at before the
    // object itself.
    object(top, "wheel");
    EXPECT_EQ(top->findObject("wheel"), top);
    EXPECT_EQ(top->findObject("axle"), second);
    // The nut hangs under the first axle, so the search has to go on to earlier children when the
    // later one has no match.
    EXPECT_EQ(top->findObject("nut"), deep);
    // Names must match as a whole; a common beginning is not enough.
    EXPECT_EQ(top->findObject("axl"), nullptr);
}

TEST_F(SceneObjectTest, BoxQueryCollectsTouchingObjectsSubObjectsFirstAndDropsThe257th) {
    mvObject* top = object(&root, "top");
    top->bounds = {{0, 0, 0}, {1, 1, 1}};
    mvObject* inner = object(top, "inner");
    inner->bounds = {{1, 1, 1}, {2, 2, 2}}; // touches the query box's corner
    mvObject* outside = object(top, "outside");
    outside->bounds = {{5, 5, 5}, {6, 6, 6}};

    mvCandidateList list;
    const mvBoundingBox query{{-1, -1, -1}, {1, 1, 1}};
    EXPECT_TRUE(top->collectOverlapping(&list, &query));
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.objects[0], inner);
    EXPECT_EQ(list.objects[1], top);

    // A split answers only for what its children found.
    auto* split = new mvSplit(&root);
    split->attachToOwner();
    split->bounds = {{-10, -10, -10}, {10, 10, 10}};
    list.clear();
    EXPECT_FALSE(split->collectOverlapping(&list, &query));
    mvObject* many = object(split, "many");
    many->bounds = query;
    // With their owner these make 301 hits for 256 places. Sub-objects are entered first, so they
    // fill the list, and the rest is dropped without changing the result of the call.
    for (int i = 0; i < 300; ++i) object(many)->bounds = query;
    EXPECT_TRUE(split->collectOverlapping(&list, &query));
    EXPECT_EQ(list.count, mvCandidateList::CAPACITY);
    EXPECT_NE(list.objects[255], many); // the owner would come last: dropped
}

// The sub-object's mesh box is shifted by its position, so its largest x is 3 + 0.5 = 3.5. The
// radius becomes the distance of the centres plus the sub-object's radius, 3 + 2 = 5, which is
// more than the 1.73 before.
TEST_F(SceneObjectTest, ContainObjectGrowsBoxesAndRadiusAndIgnoresAnEmptyMeshBox) {
    mvObject* top = object(&root);
    top->meshBounds = {{-1, -1, -1}, {1, 1, 1}};
    top->bounds = top->meshBounds;
    top->radius = 1.7320508f;
    mvObject* sub = object(top);
    sub->position = {3, 0, 0};
    sub->meshBounds = {{-0.5f, -0.5f, -0.5f}, {0.5f, 2, 0.5f}};
    sub->bounds = {{2.5f, -0.5f, -0.5f}, {3.5f, 2, 0.5f}};
    sub->radius = 2;
    top->containObject(*sub);
    EXPECT_TRUE(vectorNear(top->meshBounds.min, {-1, -1, -1}));
    EXPECT_TRUE(vectorNear(top->meshBounds.max, {3.5f, 2, 1}));
    EXPECT_TRUE(vectorNear(top->bounds.max, {3.5f, 2, 1}));
    EXPECT_FLOAT_EQ(top->radius, 5);

    mvObject* empty = object(top);
    // An empty box has its minimum above its maximum. Shifting and merging it like a normal box
    // could spoil the owner's box, so it has to be passed over.
    empty->meshBounds.setEmpty();
    empty->bounds.setEmpty();
    empty->position = {1, 0, 0};
    top->containObject(*empty);
    EXPECT_TRUE(vectorNear(top->meshBounds.max, {3.5f, 2, 1}));
    EXPECT_TRUE(vectorNear(top->bounds.min, {-1, -1, -1}));

    // The script member takes only live objects.
    TreeTest::set(*top, "radius", makeVFloat(0));
    // 12345 names no live object. The radius was set to 0 just before, so any growth would show.
    call(*top, "containObject", {12345});
    EXPECT_EQ(top->radius, 0);
}

// Distance limits are measured to the sphere's centre and include both ends: radius 1 does not
// save a centre at 50.01. The far distance and the cone do allow for the radius: 102 - 3 lies
// inside 100, and a centre at x 22, z 20 is 2 / 1.414 = 1.41 from the edge, less than its radius
// of 1.5. A sphere around the eye passes whatever the direction, but not the minimum distance.
TEST(Culling, SphereAgainstTheViewCone) {
    // Eye at the origin looking along +z with far distance 100 and a 45-degree cone.
    const mvViewCone cone{{0, 0, 0}, {0, 0, 100}, 1};
    const mvDrawLimits none;
    const mvDrawLimits limits{10, 50, true};
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        mvVector3 centre;
        float radius;
        mvDrawLimits limits;
        bool visible;
    } cases[] = {
        {"ahead", {0, 0, 20}, 1, none, true},
        {"eye inside, looking away", {0, 0, -1}, 2, none, true},
        {"eye inside but nearer than min", {0, 0, -1}, 2, limits, false},
        {"exactly at min", {0, 0, 10}, 1, limits, true},
        {"exactly at max", {0, 0, 50}, 1, limits, true},
        {"just past max", {0, 0, 50.01f}, 1, limits, false},
        {"infinite max", {0, 0, 90}, 1, {0, inf, true}, true},
        {"behind the eye", {0, 0, -5}, 1, none, false},
        {"reaching the eye plane from behind", {3, 0, -5}, 5, none, true},
        {"beyond far", {0, 0, 102}, 1, none, false},
        {"reaching back past far", {0, 0, 102}, 3, none, true},
        {"on the cone edge", {20, 0, 20}, 0, none, true},
        {"just outside the cone", {20.01f, 0, 20}, 0, none, false},
        {"outside, radius widens", {22, 0, 20}, 1.5f, none, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSphereVisible(cone, c.centre, c.radius, c.limits), c.visible) << c.what;
}

TEST_F(SceneObjectTest, ObjectsWithoutAVideoDeviceAreDrawnAndGetNoItems) {
    mvObject* o = object(&root);
    EXPECT_TRUE(o->prepareDraw());
    // Generating a mesh must work without a device; only the video items are missing.
    o->genMeshBox({1, 1, 1});
    EXPECT_TRUE(o->videoItems().empty());
}

TEST_F(SceneObjectTest, ChaseCamerasFollowObjects) {
    mvObject* target = object(&root);
    target->viewOrientation = turn(0.3f, {0, 1, 0});
    auto* camera = new mvFixedCamera(&root);
    camera->attachToOwner();
    camera->setTarget(target);
    EXPECT_EQ(camera->target(), target);
    // Read through the camera's interface, which has to hand out viewOrientation and not the
    // object's own orientation.
    EXPECT_EQ(static_cast<mvCameraTarget*>(target)->getViewOrientation().y, target->viewOrientation.y);
    // Deleting the target has to clear the camera's pointer, or the camera would follow a dead
    // object. The target pointer must not be used after this.
    target->deleteModule();
    EXPECT_EQ(camera->target(), nullptr);
}

// Sums of first and count must not wrap in 32 bits: 0xFFFFFFFD + 6 becomes 3 and 2 + 0xFFFFFFFF
// becomes 1, and both would pass a simple comparison with the mesh's counts. An empty run may
// start right at the end of the indices. Index values are held against the run's own vertex range,
// not only the mesh's, so index 0 fails in a run that starts at vertex 1.
TEST(MeshRecord, ValidateMesh) {
    mvVertex vertices[4];
    uint32_t indices[6] = {0, 1, 2, 2, 3, 1};
    struct Case {
        const char* what;
        uint32_t vertexCount, indexCount, firstIndex, materialIndexCount, firstVertex, materialVertexCount;
        bool valid;
    } cases[] = {
        {"whole mesh", 4, 6, 0, 6, 0, 4, true},
        {"empty run", 4, 6, 6, 0, 4, 0, true},
        {"run past the indices", 4, 6, 3, 6, 0, 4, false},
        {"count not a multiple of 3", 4, 6, 0, 4, 0, 4, false},
        {"vertex range past the vertices", 3, 6, 0, 6, 0, 4, false},
        {"index below the run's vertices", 4, 6, 0, 6, 1, 3, false},
        {"index past the run's vertices", 4, 6, 0, 3, 0, 2, false},
        {"wrapping index range", 4, 6, 0xFFFFFFFD, 6, 0, 4, false},
        {"wrapping vertex range", 4, 6, 0, 6, 2, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        mvMeshMaterial material;
        material.firstIndex = c.firstIndex;
        material.indexCount = c.materialIndexCount;
        material.firstVertex = c.firstVertex;
        material.vertexCount = c.materialVertexCount;
        mvMeshData mesh;
        // The record only points at these arrays, which have to stay alive during the check.
        mesh.vertices = vertices;
        mesh.vertexCount = c.vertexCount;
        mesh.indices = indices;
        mesh.indexCount = c.indexCount;
        mesh.materials = &material;
        mesh.materialCount = 1;
        EXPECT_EQ(validateMesh(mesh), c.valid) << c.what;
    }
    mvMeshData missing;
    // A count without an array is refused, while a record with nothing in it is valid.
    missing.vertexCount = 3;
    EXPECT_FALSE(validateMesh(missing));
    EXPECT_TRUE(validateMesh(mvMeshData()));
}

} // namespace
