// The model and scene reader with a recording object: mesh flags, scale, skins, materials,
// draw distances, load events, lifetimes and broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "scene/mvAnimation.h"
#include "scene/mvSkeleton.h"
#include "sceneTesting.h"
#include "support/mvDataFiles.h"
#include "support/mvMathTesting.h"

namespace {

// Loads model, scene, skeleton and animation files from the test data and compares what the reader
// delivers. Loading into a RecordingObject puts its meshes into the fixture's list and reported
// problems into errors, while position, bounds, name and directory are read from the object. Both
// lists grow over several loads, so tests either count on or clear them in between. Event handlers
// are attached before the load, as the reader calls them while it works. Scale and reference count
// live in the static mvReaderState and outlast a single load.
TEST_F(SceneFileTest, MeshKindsGiveTheirFlags) {
    load("kinds.mesh");
    ASSERT_EQ(meshes.size(), 7u);
    const uint32_t expected[7] = {0x2, 0x1, 0x4, 0x0A, 0x12, 0x22, 0};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(meshes[i].flags, expected[i]) << "kind " << i + 1;
    EXPECT_TRUE(errors.empty());
}

TEST_F(SceneFileTest, ScaleMultipliesVerticesOnlyAndReturnsToTheScaleBefore) {
    RecordingObject* quad = object(&root);
    quad->setPosition({7, 0, 0});
    quad->loadFromFile("quad.mesh", 2);
    ASSERT_EQ(meshes.size(), 1u);
    // The file's corner at -1 is doubled.
    EXPECT_TRUE(vectorNear(meshes[0].vertices[0].position, {-2, 0, -2}));
    EXPECT_TRUE(vectorNear(quad->position, {7, 0, 0})); // a top-level object keeps its own
    EXPECT_TRUE(vectorNear(quad->meshBounds.max, {2, 0, 2}));
    // World bounds are the scaled mesh box moved by the object's position: 7 - 2 = 5.
    EXPECT_TRUE(vectorNear(quad->bounds.min, {5, 0, -2}));
    // The distance to the scaled corner (2, 0, 2).
    EXPECT_FLOAT_EQ(quad->radius, std::sqrt(8.0f));
    EXPECT_EQ(quad->name, "Quad");
    EXPECT_TRUE(vectorNear(mvReaderState::vertexScale, {1, 1, 1}));

    // A scaled load nested in an unscaled one leaves the outer scale as it was.
    mvReaderState::vertexScale = {3, 3, 3};
    load("quad.mesh", 0.5f);
    EXPECT_TRUE(vectorNear(meshes[1].vertices[0].position, {-0.5f, 0, -0.5f}));
    EXPECT_TRUE(vectorNear(mvReaderState::vertexScale, {3, 3, 3}));
}

TEST_F(SceneFileTest, SceneLoadedWithScaleTwoScalesTheReferencedVerticesOnly) {
    RecordingObject* scene = load("refs17.scene", 2);
    mvObject* part = scene->findObject("part3");
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(vectorNear(part->position, {3, 0, 6}));
    EXPECT_TRUE(vectorNear(part->bounds.min, {3, 0, 0}));
    EXPECT_FLOAT_EQ(part->radius, 0.9f);
    ASSERT_EQ(meshes.size(), 17u);
    EXPECT_TRUE(vectorNear(meshes[3].vertices[0].position, {-1, 0, -1}));
    // Meshes arrive in the order of the references, so entry 3 belongs to part3.
    EXPECT_EQ(meshes[3].object, part);
    EXPECT_TRUE(vectorNear(scene->bounds.min, {-100, -10, -100}));
    // The radius reaches to the farthest reference, 16 and 32 away along two axes, plus that
    // part's own radius, which the load scale leaves at 0.9.
    EXPECT_FLOAT_EQ(scene->radius, std::sqrt(16.0f * 16 + 32.0f * 32) + 0.9f);
    // A scene neither resets the object's draw distance nor names it.
    EXPECT_EQ(scene->maxDrawDistance, 1e16f);
    EXPECT_EQ(scene->name, "");
}

// Each vertex owns four slots in a row, so slot 4 * v is the first of vertex v. Weights are
// divided by their sum, and unused slots hold bone 0 with weight 0. The third vertex has weights
// that add up to 0; they have to stay 0, as dividing would give NaN.
TEST_F(SceneFileTest, SkinWeightsAreNormalisedIntoFourSlots) {
    RecordingObject* two = load("skin2.mesh");
    ASSERT_EQ(meshes.size(), 1u);
    const std::vector<mvBoneWeight>& w = meshes[0].weights;
    ASSERT_EQ(w.size(), 12u);
    const mvBoneWeight expected2[12] = {{3, 0.25f}, {5, 0.75f}, {0, 0}, {0, 0},
                                        {2, 0.5f},  {0, 0.5f},  {0, 0}, {0, 0},
                                        {7, 0},     {1, 0},     {0, 0}, {0, 0}};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(w[i].bone, expected2[i].bone) << "slot " << i;
        EXPECT_FLOAT_EQ(w[i].weight, expected2[i].weight) << "slot " << i;
    }
    // One more than the highest bone number, 7, not the number of bones marked.
    EXPECT_EQ(two->usedBoneCount, 8);
    // Bones 1 and 7 are marked although their weight is 0, so being named by a vertex is enough; 4
    // and 6 are named by none.
    EXPECT_EQ(two->usedBones, (std::vector<uint8_t>{1, 1, 1, 1, 0, 1, 0, 1}));

    RecordingObject* six = load("skin6.mesh");
    ASSERT_EQ(meshes.size(), 2u);
    const std::vector<mvBoneWeight>& w6 = meshes[1].weights;
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(w6[j].bone, int32_t(j + 1));
        // Only four influences fit, and they are normalised among themselves: 0.25 each adds up to
        // 1 without the ones left out.
        EXPECT_FLOAT_EQ(w6[j].weight, 0.25f);
    }
    EXPECT_EQ(w6[4].bone, 0);
    EXPECT_FLOAT_EQ(w6[4].weight, 1);
    // The highest bone kept is 4. Bones that were left out must not raise the count.
    EXPECT_EQ(six->usedBoneCount, 5); // bones 9 to 12 sit in records after the fourth
}

TEST_F(SceneFileTest, SkinnedPositionsAreCarriedThroughTheObjectsOwnTransform) {
    RecordingObject* top = load("skinned-sub.mesh");
    ASSERT_EQ(meshes.size(), 1u);
    mvObject* limb = top->findObject("Limb");
    ASSERT_NE(limb, nullptr);
    // A quarter turn about y, then the limb's position (1, 2, 3).
    const mvVector3 expected[3] = {limb->localMatrix().transformPoint({1, 0, 0}),
                                   limb->localMatrix().transformPoint({0, 1, 0}),
                                   limb->localMatrix().transformPoint({0, 0, 1})};
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(vectorNear(meshes[0].vertices[i].position, expected[i]));
    // Worked by hand, independent of localMatrix(): the quarter turn takes (1, 0, 0) to (0, 0, 1),
    // and adding (1, 2, 3) gives (1, 2, 4).
    EXPECT_TRUE(vectorNear(expected[0], {1, 2, 4}, 1e-5f));
    // Bounds and the mesh box take the positions before the transform.
    EXPECT_TRUE(vectorNear(limb->meshBounds.max, {1, 1, 1}));
}

TEST_F(SceneFileTest, DrawDistanceComesFromTheMeshBox) {
    EXPECT_FLOAT_EQ(load("quad.mesh")->maxDrawDistance, 200);
    RecordingObject* empty = load("empty.mesh");
    // An empty mesh box has no size to derive a distance from, so the object has no far limit
    // rather than a limit of 0.
    EXPECT_EQ(empty->maxDrawDistance, std::numeric_limits<float>::infinity());
    mvObject* inner = empty->findObject("Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->maxDrawDistance, std::numeric_limits<float>::infinity());
    // Containing the empty sub-object added nothing to the empty mesh box.
    EXPECT_EQ(empty->meshBounds.min.x, 1e32f);
    // The radius grows all the same: Inner lies 3 away and adds no extent of its own.
    EXPECT_FLOAT_EQ(empty->radius, 3);
}

TEST_F(SceneFileTest, MaterialRules) {
    RecordingObject* o = object(&root);
    // Texture names in the file carry no path; the reader puts this directory in front of them,
    // which is why the table expects "models/".
    o->directory = "models/";
    // The switch holds for the whole object, yet in the table only the alpha-blended material gets
    // MATERIAL_BUFFERED; the alpha-tested one does not.
    o->sortAlpha = 1;
    o->loadFromFile("materials.mesh", 0);
    ASSERT_EQ(meshes.size(), 1u);
    const std::vector<mvMeshMaterial>& m = meshes[0].materials;
    ASSERT_EQ(m.size(), 12u);
    struct Case {
        const char* what;
        uint32_t flags;
        const char* texture0;
        const char* texture1;
        // A specular map takes slot 2 behind a normal map but slot 1 when it stands alone, so
        // slots must be read together with the flags.
        const char* texture2;
        mvColor specular;
        float shininess;
    } cases[] = {
        {"dim specular", 0, "", "", "", mvColor(3, 3, 3, 255), 1},
        {"bright specular, shininess 0 read as 1", MATERIAL_SPECULAR, "", "", "", mvColor(254, 254, 254, 255), 1},
        {"glow, shininess 32", MATERIAL_GLOW, "", "", "", mvColor(0, 0, 0, 255), 32},
        {"no glow at 15", 0, "", "", "", mvColor(0, 0, 0, 255), 1},
        {"alpha blend, buffered", MATERIAL_ALPHA | MATERIAL_BUFFERED, "models/blend.dds", "", "", mvColor(0, 0, 0, 255), 1},
        {"alpha test", MATERIAL_ALPHA_TEST, "models/test.dds", "", "", mvColor(0, 0, 0, 255), 1},
        {"byte 2 set", 0, "models/other.dds", "", "", mvColor(0, 0, 0, 255), 1},
        {"record skipped", 0, "", "", "", mvColor(0, 0, 0, 255), 1},
        {"normal map then specular map", MATERIAL_NORMAL_MAP | MATERIAL_SPECULAR_MAP | MATERIAL_SPECULAR, "", "",
         "models/shiny.dds", mvColor(127, 127, 127, 255), 1},
        {"specular map alone", MATERIAL_SPECULAR_MAP | MATERIAL_SPECULAR, "", "models/shiny.dds", "",
         mvColor(127, 127, 127, 255), 1},
        {"odd chunks around a nameless colour map", MATERIAL_ALPHA_TEST, "", "", "", mvColor(0, 0, 0, 255), 1},
    };
    // The fixture's header colours: specular white unless given; the specular-map materials
    // and the colour-only ones keep header specular (255, 255, 255) scaled by intensity 0.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(m[i].material.flags, c.flags) << c.what;
        EXPECT_EQ(m[i].material.texture[0], c.texture0) << c.what;
        EXPECT_EQ(m[i].material.texture[1], c.texture1) << c.what;
        EXPECT_EQ(m[i].material.texture[2], c.texture2) << c.what;
        EXPECT_EQ(m[i].material.specular, c.specular) << c.what;
        EXPECT_EQ(m[i].shininess, c.shininess) << c.what;
        EXPECT_EQ(m[i].collide, 1) << c.what;
        EXPECT_EQ(m[i].indexCount, 6u) << c.what;
    }
    // Declared but not in the file.
    EXPECT_EQ(m[11].material.flags, 0u);
    // The file declares twelve materials and brings eleven. The last one must hold zeros, or it
    // would describe a run of triangles that was never read.
    EXPECT_EQ(m[11].indexCount + m[11].vertexCount + m[11].firstIndex + m[11].firstVertex, 0u);
    EXPECT_EQ(m[11].shininess, 1);
    EXPECT_EQ(m[11].collide, 1);
    EXPECT_EQ(o->directory, "models/"); // a path without a slash keeps the directory
}

// The handler gets the shader, first texture and collide value as variants tied to the material
// being read. What it writes has to land before the mesh is handed over, which is why the recorded
// material shows it.
TEST_F(SceneFileTest, MaterialEventValuesWriteThroughOnlyDuringTheEvent) {
    ValueRef kept;
    RecordingObject* o = object(&root);
    o->addEventHandler("material_plain", handler([&](const mvArgList& args, mvVariant*) {
        EXPECT_EQ(args.size(), 3u);
        args[0]->setText("shaders/x.shader");
        args[1]->setText("other.dds");
        args[2]->setInt(9);
        // The extra reference keeps the value alive beyond the event, so that the checks after the
        // load can try to write through it.
        kept.reset(args[2]->addRef());
        return nullptr;
    }));
    o->loadFromFile("quad.mesh", 0);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].materials[0].material.shader, "shaders/x.shader");
    // A name set by the handler is taken as given.
    EXPECT_EQ(meshes[0].materials[0].material.texture[0], "other.dds");
    EXPECT_EQ(meshes[0].materials[0].collide, 9);
    ASSERT_TRUE(kept);
    // The material record may be gone by now, so the reader has to cut the tie when the event
    // ends; after that the value takes no number and reads 0.
    kept->setInt(3); // unbound now: writes nowhere
    EXPECT_EQ(kept->toInt(), 0);
}

// The handler's object is filled from the file in place of a new child. It keeps its owner, so the
// object being loaded ends up without children. The events run from the inside out: first the
// owner hears of the finished sub-object, then the sub-object itself, and last the owner's own
// load is done.
TEST_F(SceneFileTest, SubObjectHandlerMaySupplyTheObjectToFill) {
    RecordingObject* supplied = object(&root);
    RecordingObject* top = object(&root);
    top->addEventHandler("subObj_Inner", handler([&](const mvArgList&, mvVariant*) { return makeVObject(supplied); }));
    std::vector<std::string> order;
    top->addEventHandler("loaded_Inner", handler([&](const mvArgList& args, mvVariant*) {
        // The comparison is turned into text, so the 1 expected below means that the event carried
        // the supplied object.
        order.push_back("loaded_Inner " + std::to_string(objectFromValueAs<mvObject>(args[0]) == supplied));
        return nullptr;
    }));
    supplied->addEventHandler("loaded", handler([&](const mvArgList&, mvVariant*) {
        order.push_back("loaded Inner");
        return nullptr;
    }));
    top->addEventHandler("loaded", handler([&](const mvArgList&, mvVariant*) {
        order.push_back("loaded top");
        return nullptr;
    }));
    top->loadFromFile("empty.mesh", 0);
    EXPECT_EQ(order, (std::vector<std::string>{"loaded_Inner 1", "loaded Inner", "loaded top"}));
    EXPECT_EQ(supplied->name, "Inner");
    EXPECT_EQ(supplied->owner(), &root);
    EXPECT_TRUE(vectorNear(supplied->position, {3, 0, 0}));
    EXPECT_TRUE(top->children().empty());

    // A value that is not a live object makes a new child.
    RecordingObject* other = object(&root);
    // 77777 is a number that names no live object, so the reader must fall back to making the
    // child itself.
    other->addEventHandler("subObj_Inner", handler([&](const mvArgList&, mvVariant*) { return makeVInt(77777); }));
    other->loadFromFile("empty.mesh", 0);
    ASSERT_EQ(other->children().size(), 1u);
}

// Handlers may destroy or reload the very object the reader is working on, so the reader has to
// find out after an event whether its object is still there.
TEST_F(SceneFileTest, AHandlerDeletingTheObjectBeingReadStopsTheRead) {
    RecordingObject* o = object(&root);
    o->addEventHandler("material_m", handler([&](const mvArgList&, mvVariant*) {
        // The pointer is dead from here on. The checks after the load look only at the list of
        // meshes and at the root.
        o->deleteModule();
        return nullptr;
    }));
    o->loadFromFile("kinds.mesh", 0);
    EXPECT_TRUE(meshes.empty());
    EXPECT_TRUE(root.children().empty());

    // Reloading the object from inside its own load: both loads finish.
    RecordingObject* again = object(&root);
    int reloads = 0;
    again->addEventHandler("loaded", handler([&](const mvArgList&, mvVariant*) {
        // The counter lets only the first event reload; without it each finished load would start
        // another. The nested load finishes inside the outer one, giving two events and two
        // meshes.
        if (reloads++ == 0) again->loadFromFile("quad.mesh", 0);
        return nullptr;
    }));
    again->loadFromFile("quad.mesh", 0);
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(meshes.size(), 2u);
}

// The counter runs on over both loads instead of starting again: the first ends at 17 and passes
// 16, the second ends at 34 and passes 32, so each fires the event once.
TEST_F(SceneFileTest, ReferenceCounterFiresLoadingAtEverySixteenth) {
    std::vector<float> progress;
    RecordingObject* scene = object(&root);
    scene->addEventHandler("loading", handler([&](const mvArgList& args, mvVariant*) {
        progress.push_back(args[0]->toFloat());
        return nullptr;
    }));
    scene->loadFromFile("refs17.scene", 0);
    ASSERT_EQ(progress.size(), 1u);
    // Not simply 16 of 17 references, which is 0.9412 and lies outside the tolerance.
    EXPECT_NEAR(progress[0], 0.942f, 0.0005f);
    EXPECT_EQ(mvReaderState::referenceCount, 17u);
    scene->loadFromFile("refs17.scene", 0);
    EXPECT_EQ(progress.size(), 2u); // reference 32
    // Referenced objects may be moved under splits, so the scene object is not their direct owner.
    EXPECT_EQ(scene->findObject("part16")->owner()->className(), std::string("mvSplit"));
}

TEST_F(SceneFileTest, MissingFilesAreReportedOnlyForModelsAndScenes) {
    RecordingObject* o = load("models/none.mesh");
    EXPECT_EQ(errors, (std::vector<std::string>{"File \"models/none.mesh\" not found!"}));
    // The directory is taken from the path even though the file was not found.
    EXPECT_EQ(o->directory, "models/");
    o->loadSkeleton("models/none.skeleton");
    // Still the one error from the model: a missing skeleton adds none.
    EXPECT_EQ(errors.size(), 1u);
}

// Every broken fixture loads without a sanitizer report; the good model after them is whole.
TEST_F(SceneFileTest, BrokenFilesLoadSafely) {
    struct Case {
        const char* path;
        // Being reported and yielding a mesh are independent: child-larger2.mesh does both, while
        // odd-chunk.mesh loads its mesh without a report.
        bool reported;
        size_t meshes;
    } cases[] = {
        {"broken/empty.mesh", false, 0},
        {"broken/wrong-top.mesh", false, 0},
        {"broken/short-counts.mesh", true, 0},
        {"broken/wrap.mesh", true, 0},
        {"broken/child-larger.mesh", true, 0},
        {"broken/child-larger2.mesh", true, 1},
        {"broken/ranges.mesh", true, 1},
        {"broken/materials-max.mesh", true, 0},
        {"broken/no-nul.mesh", false, 1},
        {"broken/odd-chunk.mesh", false, 1},
        {"broken/skin-65535.mesh", true, 1},
        {"broken/deep.mesh", true, 0},
        {"broken/deep.scene", true, 0},
    };
    for (const Case& c : cases) {
        errors.clear();
        meshes.clear();
        load(c.path);
        EXPECT_EQ(meshes.size(), c.meshes) << c.path;
        if (c.reported) {
            // The comparison with the whole list also refuses a second report for the same file.
            EXPECT_EQ(errors, std::vector<std::string>{"Invalid model data in \"" + std::string(c.path) + "\""});
        } else {
            EXPECT_TRUE(errors.empty()) << c.path << ": " << (errors.empty() ? "" : errors[0]);
        }
    }
    meshes.clear();
    load("broken/odd-chunk.mesh");
    ASSERT_EQ(meshes.size(), 1u);
    // The odd chunk must not shift what follows it; the last vertex and all the indices are still
    // right.
    EXPECT_TRUE(vectorNear(meshes[0].vertices[3].position, {1, 0, 1}));
    EXPECT_EQ(meshes[0].indices, (std::vector<uint32_t>{0, 2, 1, 1, 2, 3}));

    RecordingObject* names = load("broken/no-nul.mesh");
    // All 32 characters of the field are used and no zero ends them, so the reader has to stop at
    // the field's size.
    EXPECT_EQ(names->name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    meshes.clear();
    names->loadFromFile("broken/no-nul.mesh", 0);
    // The directory now comes from the path just loaded, and the texture name fills its field in
    // the same way.
    EXPECT_EQ(meshes[0].materials[0].material.texture[0], "broken/ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
}

// Files the model tool wrote (whole/), cut short and replaced by random bytes: every load of
// such a file is reported once, in the words of its kind, and the whole files are not.
class DamagedFilesTest : public SceneFileTest {
protected:
    struct Kind {
        const char* file;
        const char* report;
        size_t meshes;  // what the whole file loads
    };
    static constexpr Kind KINDS[] = {
        {"rig.mesh", "Invalid model data in", 2},
        {"yard.scene", "Invalid model data in", 4},
        {"arm.skel", "Invalid skeleton data in", 0},
        {"wave.anim", "Invalid animation data in", 0},
    };

    // The cache outlives a single test, so it is emptied on both sides: no animation from an
    // earlier test is met here, and none read from a damaged file is left for a later one.
    DamagedFilesTest() { resetAnimationCache(); }
    ~DamagedFilesTest() override { resetAnimationCache(); }

    // Writes the first length bytes of the whole file as cut/<length>-<file> and, draws times
    // each, length random bytes as random/<length>-<draw>-<file>; returns their paths.
    std::vector<std::string> writeDamaged(const Kind& kind, const std::vector<size_t>& cuts,
                                          const std::vector<size_t>& randomLengths, int32_t draws) {
        const std::string whole = readBytes(std::string("whole/") + kind.file);
        std::vector<std::string> paths;
        for (const size_t length : cuts) {
            // The length in the name, and the draw for random files, keeps the paths apart, so
            // that no file overwrites another and a failing path tells how to make it again.
            paths.push_back("cut/" + std::to_string(length) + "-" + kind.file);
            writeData(paths.back(), whole.substr(0, length));
        }
        for (const size_t length : randomLengths)
            for (int32_t draw = 0; draw < draws; ++draw) {
                std::string bytes(length, 0);
                // Bytes are drawn one by one in a fixed order, so changing the lengths or the
                // number of draws changes the contents of all files that follow.
                for (char& byte : bytes) byte = char(random_() & 0xFF);
                paths.push_back("random/" + std::to_string(length) + "-" + std::to_string(draw) + "-" + kind.file);
                writeData(paths.back(), bytes);
            }
        return paths;
    }

    // What loading the file at path as its kind reports: a model or scene into an object, a
    // skeleton into an object, an animation into the whole skeleton of an object.
    std::vector<std::string> reportsOf(const Kind& kind, const std::string& path) {
        mvObject* target = object(&root);
        const std::string name = kind.file;
        // An animation is loaded into a skeleton, so the target needs a whole one first. This has
        // to come before errors is cleared, as only reports about the file under test may count.
        if (name.ends_with(".anim")) target->loadSkeleton("whole/arm.skel");
        errors.clear();
        if (name.ends_with(".skel"))
            target->loadSkeleton(path);
        else if (name.ends_with(".anim"))
            target->getSkeleton()->loadAnimation("wave", path, 0, 0);
        else
            target->loadFromFile(path, 0);
        // One update runs on whatever the load left behind, so damage that only shows when the
        // data is used comes out here too.
        root.update(0.01f);
        // The target goes before the next file is tried; the reports are held by the fixture and
        // survive it.
        target->destroyAndRelease();
        return errors;
    }

    // Every damaged file of each kind is reported once; the whole file loads without a report.
    // cutsOf gives the lengths, each shorter than the file, to cut a file of a size to; random
    // bytes come in those lengths and the whole length.
    void expectReportedOnce(std::vector<size_t> (*cutsOf)(size_t size), int32_t draws) {
        for (const Kind& kind : KINDS) {
            const std::string whole = std::string("whole/") + kind.file;
            const size_t size = readBytes(whole).size();
            // With more than 40 bytes the fixed cuts at 3 and 20 are at most half of the file and
            // so remove something.
            ASSERT_GT(size, 40u) << whole;
            const std::vector<size_t> cuts = cutsOf(size);
            std::vector<size_t> randomLengths = cuts;
            randomLengths.push_back(size);
            const std::vector<std::string> paths = writeDamaged(kind, cuts, randomLengths, draws);
            // Has to stand between writing the files and loading the first of them, so that the
            // lookup does not work from an index older than the files.
            resetFileIndex();
            meshes.clear();
            // The whole file goes first: if it were reported itself, a report about its damaged
            // copies would prove nothing.
            EXPECT_EQ(reportsOf(kind, whole), std::vector<std::string>{}) << whole;
            EXPECT_EQ(meshes.size(), kind.meshes) << whole;
            for (const std::string& path : paths)
                EXPECT_EQ(reportsOf(kind, path), std::vector<std::string>{std::string(kind.report) + " \"" + path + "\""})
                    << path;
        }
    }

    // A fixed seed gives the same bytes in every run, as the standard defines this generator's
    // sequence. The fixture is built anew for each test, so the sequence starts over with it.
    std::mt19937 random_{20261217};
};

TEST_F(DamagedFilesTest, CutAndRandomFilesAreReportedOnce) {
    // Four cuts and five random lengths, the fifth being the whole size, make nine damaged files
    // of each kind.
    expectReportedOnce([](size_t size) { return std::vector<size_t>{3, 20, size / 2, size - 1}; }, 1);
}

// Adds nothing to its base but a suite name of its own, by which a test filter can pick the long
// run or leave it out.
class LongDamagedFilesTest : public DamagedFilesTest {};

// Every length from 1 byte to all but one, and random bytes of each length.
TEST_F(LongDamagedFilesTest, EveryCutAndRandomFileIsReportedOnce) {
    expectReportedOnce(
        [](size_t size) {
            std::vector<size_t> lengths;
            // Starts at 1, so a file without any bytes is not part of this run. A file of n bytes
            // gives n - 1 cut and n random files, and the bytes written grow with the square of n.
            for (size_t length = 1; length < size; ++length) lengths.push_back(length);
            return lengths;
        },
        1);
}

TEST_F(SceneFileTest, ScenesThatNameThemselvesStop) {
    // The reference inside the file still makes its object, "me"; only the second reading of the
    // same file is refused, so the nesting ends after one step and with one report.
    RecordingObject* self = load("broken/self.scene");
    EXPECT_EQ(errors, std::vector<std::string>{"File \"broken/self.scene\" refers to itself!"});
    ASSERT_EQ(self->children().size(), 1u);
    EXPECT_EQ(static_cast<mvObject*>(self->children()[0])->name, "me");

    errors.clear();
    // Here the circle runs through a second file. The reader has to remember all files being
    // loaded, not just the innermost one, and the report names the file that was about to be
    // opened again.
    RecordingObject* pair = load("broken/a.scene");
    EXPECT_EQ(errors, std::vector<std::string>{"File \"broken/a.scene\" refers to itself!"});
    EXPECT_NE(pair->findObject("a"), nullptr);
    EXPECT_NE(pair->findObject("b"), nullptr);
}

} // namespace
