// Generated boxes and ellipsoids: counts, index ranges, winding, bounds and names.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "render/mvMeshBuffers.h"
#include "sceneTesting.h"
#include "script/mvBlock.h"
#include "support/mvMathTesting.h"

namespace {

// Runs the box and ellipsoid generators on recording objects and inspects the meshes they hand
// over. A generator passes its mesh to meshLoaded(), the recording object stores it in the
// fixture's shared list, and the tests compare counts, winding and materials there, while bounds,
// radius and name are read from the object itself. The list grows with each mesh, so a test that
// generates in a loop must clear it before reading entry 0.
class GeneratorTest : public TreeTest {
protected:
    RecordingObject* object() {
        auto* o = new RecordingObject(&root, meshes);
        o->attachToOwner();
        return o;
    }
    std::vector<RecordedMesh> meshes;
};

// Every index names a vertex and every triangle faces away from the centre.
::testing::AssertionResult closedAndOutward(const RecordedMesh& mesh) {
    // The loops below depend on this order: whole triples first, so that t + 2 stays inside the
    // indices, then the index range, so that the vertex lookups stay inside the vertices.
    if (mesh.indices.size() % 3 != 0) return ::testing::AssertionFailure() << "index count " << mesh.indices.size();
    for (uint32_t index : mesh.indices)
        if (index >= mesh.vertices.size()) return ::testing::AssertionFailure() << "index " << index;
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
        const mvVector3 a = mesh.vertices[mesh.indices[t]].position;
        const mvVector3 b = mesh.vertices[mesh.indices[t + 1]].position;
        const mvVector3 c = mesh.vertices[mesh.indices[t + 2]].position;
        // The generated shapes are convex and centred on the origin, so a + b + c, three times the
        // triangle's centre, points outward and can be compared with the normal.
        const mvVector3 normal = (b - a).cross(c - a);
        // Written as a negated test so that a NaN or a triangle without area fails too.
        if (!(normal.dot(a + b + c) > 0)) return ::testing::AssertionFailure() << "triangle " << t / 3 << " faces in";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(GeneratorTest, BoxMeshBoundsAndName) {
    RecordingObject* box = object();
    box->position = {1, 1, 1};
    // Larger than the new box, so bounds that were merely grown instead of replaced would stay at
    // 9.
    box->meshBounds = {{-9, -9, -9}, {9, 9, 9}};
    box->genMeshBox({2, 1, 0.5f});
    ASSERT_EQ(meshes.size(), 1u);
    const RecordedMesh& mesh = meshes[0];
    // Four vertices for each of six faces, and two triangles of three indices per face.
    EXPECT_EQ(mesh.vertices.size(), 24u);
    EXPECT_EQ(mesh.indices.size(), 36u);
    EXPECT_EQ(mesh.flags, uint32_t(MESH_VISUAL));
    EXPECT_TRUE(closedAndOutward(mesh));
    ASSERT_EQ(mesh.materials.size(), 1u);
    const mvMeshMaterial& m = mesh.materials[0];
    EXPECT_EQ(m.material.flags, uint32_t(MATERIAL_NORMAL_MAP));
    EXPECT_EQ(m.material.texture[0], "textures/colormap.dds");
    EXPECT_EQ(m.material.texture[1], "textures/normalmap.dds");
    EXPECT_EQ(m.material.specular, mvColor(0, 0, 0, 255));
    EXPECT_EQ(m.material.diffuse, mvColor(128, 128, 128, 255));
    EXPECT_EQ(m.shininess, 4);
    EXPECT_EQ(m.indexCount, 36u);
    EXPECT_EQ(m.vertexCount, 24u);
    EXPECT_EQ(mesh.vertices[5].u, 0);
    EXPECT_EQ(mesh.vertices[6].u, 1);
    EXPECT_EQ(mesh.vertices[5].v, 1);

    EXPECT_TRUE(vectorNear(box->meshBounds.min, {-1, -0.5f, -0.25f}));
    EXPECT_TRUE(vectorNear(box->meshBounds.max, {1, 0.5f, 0.25f}));
    // The mesh box is centred on the object; bounds add the position, so half of size 2 plus
    // position 1 gives 2.
    EXPECT_TRUE(vectorNear(box->bounds.max, {2, 1.5f, 1.25f}));
    // Half the diagonal: the root of 1 + 0.25 + 0.0625.
    EXPECT_FLOAT_EQ(box->radius, 1.1456439f);
    // Sizes are written with three significant digits, hence 2.00 but 0.500.
    EXPECT_EQ(box->name, "Box 2.00x1.00x0.500");
    box->genMeshBox({1, 1, 1});
    // An object that already has a name keeps it when another mesh is generated.
    EXPECT_EQ(box->name, "Box 2.00x1.00x0.500");
}

TEST_F(GeneratorTest, MeshLoadedSeesTheFormerBounds) {
    struct Probe : RecordingObject {
        using RecordingObject::RecordingObject;
        // Takes the radius at the moment the mesh is handed over; the generator stores the new
        // radius only after this call. The base call still has to follow so that the mesh is
        // recorded.
        void meshLoaded(mvMeshData* mesh) override {
            radiusSeen = radius;
            RecordingObject::meshLoaded(mesh);
        }
        float radiusSeen = -1;
    };
    auto* probe = new Probe(&root, meshes);
    probe->attachToOwner();
    probe->radius = 42;
    probe->genMeshEllipsoid({2, 2, 2}, 8);
    EXPECT_EQ(probe->radiusSeen, 42);
    EXPECT_EQ(probe->radius, 1);
    EXPECT_EQ(probe->name, "Ellipsoid 2.00x2.00x2.00");
}

// Eight segments give three rings of eight vertices and two poles, 26, joined by 48 triangles, 144
// indices. With 3 segments or fewer no ring is left: only the two poles remain and there are no
// triangles, yet a mesh is still delivered.
TEST_F(GeneratorTest, EllipsoidCounts) {
    struct Case {
        int32_t segments;
        size_t vertices, indices;
    } cases[] = {{4, 6, 24}, {5, 7, 30}, {8, 26, 144}, {9, 29, 162}, {0, 2, 0}, {-3, 2, 0}, {1, 2, 0}, {3, 2, 0}};
    for (const Case& c : cases) {
        meshes.clear();
        object()->genMeshEllipsoid({2, 2, 2}, c.segments);
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(meshes[0].vertices.size(), c.vertices) << c.segments << " segments";
        EXPECT_EQ(meshes[0].indices.size(), c.indices) << c.segments << " segments";
        EXPECT_EQ(meshes[0].materials[0].material.flags, uint32_t(MATERIAL_SPECULAR | MATERIAL_NORMAL_MAP));
        EXPECT_EQ(meshes[0].materials[0].shininess, 8);
    }
}

// Kept outside the fixture because the hook is a free function with no test object to write to. A
// test has to clear it before use.
std::vector<std::string> scriptErrors;

void captureScriptError(const std::string& text) {
    scriptErrors.push_back(text);
}

TEST_F(GeneratorTest, EllipsoidsPastTheVertexLimitAreRefused) {
    const struct {
        int32_t segments;
        int64_t vertices;
    } counts[] = {{-5, 2}, {3, 2}, {8, 26}, {1450, 1048352}, {1451, 1049075}, {INT32_MAX, 2305843001697501189}};
    for (const auto& c : counts) EXPECT_EQ(mvObject::ellipsoidVertexCount(c.segments), c.vertices) << c.segments;

    // The hook is shared by the whole process, so it is put back before the checks; no ASSERT may
    // stand in between, as it would return early and leave this one installed.
    const mvScriptErrorHook saved = scriptErrorHook();
    setScriptErrorHook(captureScriptError);
    scriptErrors.clear();
    RecordingObject* ball = object();
    ball->genMeshEllipsoid({2, 2, 2}, 8);
    // The refusal has to come before any change to the object: size 4 would make the radius 2, but
    // the checks below still find 1 from the first ball.
    for (int32_t segments : {1451, INT32_MAX}) ball->genMeshEllipsoid({4, 4, 4}, segments);
    setScriptErrorHook(saved);
    EXPECT_EQ(meshes.size(), 1u);
    EXPECT_EQ(scriptErrors, std::vector<std::string>(2, "Scripting error\nMesh too large (limit is 1048576 vertices)"));
    EXPECT_EQ(ball->radius, 1);
    EXPECT_EQ(ball->meshBounds.max.x, 1);
    EXPECT_EQ(ball->name, "Ellipsoid 2.00x2.00x2.00");
}

TEST_F(GeneratorTest, EveryEllipsoidIsClosedAndFacesOutward) {
    // The range begins below 0 to take in counts that give no triangles, which must pass the
    // checks as well.
    for (int32_t s = -2; s <= 40; ++s) {
        meshes.clear();
        RecordingObject* o = object();
        o->genMeshEllipsoid({3, 2, 1}, s);
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_TRUE(closedAndOutward(meshes[0])) << s << " segments";
        EXPECT_TRUE(validateMeshOf(meshes[0])) << s << " segments";
        // Half the largest size, 3 / 2, however coarse the mesh is; unlike the box, it is no
        // diagonal.
        EXPECT_FLOAT_EQ(o->radius, 1.5f);
        o->deleteModule();
    }
}

} // namespace
