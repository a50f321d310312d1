// Skeletons: file reading, bone use, attached sub-objects, groups and the debug view.
#include <gtest/gtest.h>

#include "core/mvConstants.h"
#include "core/mvFileIndex.h"
#include "support/mvDataFiles.h"
#include "support/mvMathTesting.h"
#include "support/mvTempDirectory.h"
#include "scene/skeletonTesting.h"

// Builds skeleton files in memory and checks what the reader and the per-frame update make of
// them. A test takes the arm description, changes what it needs, has it read for an object under
// the root, and compares bones after root.update has recomputed them. Use counts tie the tests
// together: the owner's used bones, attached sub-objects and the debug view add to them, and a
// bone without uses is left out of the update. Tests that set usedBones do so before the skeleton
// is read.
TEST_F(SkeletonTest, AtRestEverySkinMatrixIsTheOwnersWorldMatrix) {
    mvObject* object = makeObject(&root);
    object->setPosition({2, 0, -1});
    object->setOrientation(mvQuaternion(0.7f, mvVector3(0, 1, 0)));
    object->usedBones = {1, 1, 1};
    mvSkeleton* skeleton = readSkeleton(object, makeSkeletonFile(armSkeleton()));
    ASSERT_EQ(3, skeleton->boneCount());
    for (const mvVector3& place : {mvVector3(2, 0, -1), mvVector3(-4, 3, 9)}) {
        object->setPosition(place);
        root.update(0.01f);
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(matrixNear(object->matrix(), *skeleton->skinMatrix(i), 1e-5f));
        }
    }
    EXPECT_EQ(nullptr, skeleton->skinMatrix(3));
}

TEST_F(SkeletonTest, ALeafOnlyUseComputesItsChainAndSkipsTheRest) {
    mvToolSkeleton file = armSkeleton();
    // The thumb hangs on bone 0, which rests at (0, 1, 0), so one step along z puts its rest
    // position at (0, 1, 1).
    file.bones.push_back(toolBone("thumb", 0, 0, 0, 1));
    mvObject* object = makeObject(&root);
    // Only bone 2 is asked for. Its parents are 1 and then 0, so each of those gets a use too,
    // while the thumb is on no path from bone 2 to the root.
    object->usedBones = {0, 0, 1, 0};
    mvSkeleton* skeleton = readSkeleton(object, makeSkeletonFile(file));
    object->setPosition({0, 5, 0});
    root.update(0.01f);
    const int32_t uses[] = {1, 1, 1, 0};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(uses[i], skeleton->bone(i)->useCount) << i;
    // The owner's height 5 plus the rest height 1 gives y = 6; x = 2 comes from the two steps of 1
    // along the arm.
    EXPECT_TRUE(vectorNear({2, 6, 0}, skeleton->bone(2)->world.position()));
    // The skipped bone keeps the rest matrix of the file and its identity skin matrix.
    EXPECT_TRUE(vectorNear({0, 1, 1}, skeleton->bone(3)->world.position()));
    EXPECT_TRUE(matrixNear(mvMatrix(), skeleton->bone(3)->skin));
}

TEST_F(SkeletonTest, SubObjectsHangOnBonesButNeverTheOwner) {
    mvToolSkeleton file = armSkeleton();
    // The owner is itself called "hand", so a search by name meets it as well as the sub-object.
    // The tool sits a level deeper, so direct children are not enough.
    file.bones[1].attach = {"hand", "tool"};
    file.bones[2].attach = {"tool"};
    mvObject* object = makeObject(&root, "hand");
    mvObject* hand = makeObject(object, "hand");
    mvObject* tool = makeObject(hand, "tool");
    mvSkeleton* skeleton = readSkeleton(object, makeSkeletonFile(file));
    // The bones are placed relative to the owner, so an owner driven by its own bone would be
    // moved by its own result at each update.
    EXPECT_EQ(0, object->boneDriven);
    EXPECT_EQ(1, hand->boneDriven);
    // Stays 1 although bones 1 and 2 both name the tool: it does not count the bones.
    EXPECT_EQ(1, tool->boneDriven);
    EXPECT_EQ(skeleton, tool->skeleton);
    object->setPosition({0, 0, 3});
    root.update(0.01f);
    EXPECT_TRUE(matrixNear(skeleton->bone(1)->world, hand->matrix()));
    // Two bones drive the tool: the later one in bone order sets it last.
    EXPECT_TRUE(matrixNear(skeleton->bone(2)->world, tool->matrix()));
    // The bone sets the position field too, not just the matrix.
    EXPECT_TRUE(vectorNear(skeleton->bone(2)->position, tool->position));

    // A sub-object deleted while a bone drives it is dropped.
    tool->destroyAndRelease();
    // The check is that this update runs at all: a bone still holding the deleted tool would write
    // to it here.
    root.update(0.01f);
    // A destroyed skeleton lets go of the objects it was handed to.
    skeleton->destroyAndRelease();
    EXPECT_EQ(nullptr, object->skeleton);
    EXPECT_EQ(nullptr, hand->skeleton);
    EXPECT_EQ(0, hand->boneDriven);
}

TEST_F(SkeletonTest, ReaderBoundsCountsParentsNamesAndRecords) {
    mvToolSkeleton selfParent = armSkeleton();
    // A bone that is its own parent would make a walk up the chain endless.
    selfParent.bones[1].parent = 1;
    mvToolSkeleton laterParent = armSkeleton();
    // With 1 under 0 and 2 under 1, this closes the loop 0, 2, 1, 0. A parent is accepted only if
    // it comes before its child, so bone 0 becomes a root.
    laterParent.bones[0].parent = 2;
    mvToolSkeleton manyBones = armSkeleton();
    // The count claims far more bones than the three present; the expected result is the three
    // that are there.
    manyBones.declaredBones = 0x7FFFFFFF;
    mvToolSkeleton negativeBones = armSkeleton();
    negativeBones.declaredBones = -3;
    mvToolSkeleton fewerBones = armSkeleton();
    fewerBones.declaredBones = 2;  // the third bone chunk lies beyond the count
    mvToolSkeleton shortRecord = armSkeleton();
    shortRecord.bones[1].cutTo = 63;
    mvToolSkeleton longName = armSkeleton();
    longName.bones[0].name = std::string(40, 'n');
    const struct {
        const char* what;
        mvToolSkeleton file;
        int32_t bones;
        // Just the first entries, as many as the expected bones, are compared.
        int32_t parents[3];
        const char* name1;
    } cases[] = {
        {"self parent", selfParent, 3, {-1, -1, 1}, "elbow"},
        {"later parent", laterParent, 3, {-1, 0, 1}, "elbow"},
        {"many bones", manyBones, 3, {-1, 0, 1}, "elbow"},
        {"negative count", negativeBones, 0, {}, ""},
        {"beyond the count", fewerBones, 2, {-1, 0}, "elbow"},
        {"short record", shortRecord, 2, {-1, -1}, ""},  // refused, and the count shrinks with the chunk
        {"long name", longName, 3, {-1, 0, 1}, "elbow"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        mvObject* object = makeObject(&root);
        object->usedBones.assign(10, 1);  // entries past the bones are ignored
        mvSkeleton* skeleton = readSkeleton(object, makeSkeletonFile(test.file));
        ASSERT_EQ(test.bones, skeleton->boneCount());
        for (int32_t i = 0; i < test.bones; ++i) EXPECT_EQ(test.parents[i], skeleton->bone(i)->parent) << i;
        if (test.bones > 1) {
            EXPECT_EQ(test.name1, skeleton->bone(1)->name);
        }
        // With no bones this passes -1, which has to be accepted as no bone. In the other cases
        // the use climbs from the last bone, and a loop left among the parents would keep the call
        // from returning.
        skeleton->addBoneUse(test.bones - 1, 1);  // ends at a root
        root.update(0.01f);
        object->destroyAndRelease();
    }
    mvObject* object = makeObject(&root);
    // Of the 40 characters the first 32 are kept.
    EXPECT_EQ(std::string(32, 'n'), readSkeleton(object, makeSkeletonFile(longName))->bone(0)->name);
    EXPECT_EQ(0, readSkeleton(object, {1, 0, 0, 0, 0, 0, 0, 0})->boneCount());
    // The reader corrects or refuses all these inputs without reporting an error.
    EXPECT_TRUE(errors.empty());
}

TEST_F(SkeletonTest, GroupsTakeBitsByTheNumberOfNamesBefore) {
    mvObject* object = makeObject(&root);
    mvSkeleton* skeleton = readSkeleton(object, makeSkeletonFile(armSkeleton()));
    EXPECT_EQ(1u, skeleton->addGroup("a"));
    // A name given an existing mask takes no new bit but still counts as a name. "b" therefore has
    // two names before it and gets 1 << 2 = 4, not 2.
    skeleton->setGroup("v", skeleton->getGroup("a"));
    EXPECT_EQ(4u, skeleton->addGroup("b"));
    EXPECT_EQ(1u, skeleton->getGroup("v"));
    EXPECT_EQ(0u, skeleton->getGroup("none"));
    // An unknown name is skipped and the rest of the list still handled: "wrist" comes after
    // "nobody" and gets the bit.
    skeleton->addBonesToGroup(4, {"elbow", "nobody", "wrist"});
    EXPECT_EQ(0u, skeleton->bone(0)->groups);
    EXPECT_EQ(4u, skeleton->bone(2)->groups);
    // Three names exist already; g3 to g30 add 28, making 31, so "last" takes the top bit, 1 <<
    // 31.
    for (int32_t i = 3; i < 31; ++i) {
        std::string group = "g";
        group += std::to_string(i);
        skeleton->addGroup(group);
    }
    EXPECT_EQ(0x80000000u, skeleton->addGroup("last"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(0u, skeleton->addGroup("extra"));
    EXPECT_EQ(std::vector<std::string>{"Cannot add group 'extra'! Maximum number of bone-groups (32) exceeded!"}, errors);
    EXPECT_EQ(0u, skeleton->getGroup("extra"));
}

TEST_F(SkeletonTest, TheDebugViewDrawsALinePerBoneWithAParent) {
    auto* video = new RecordingVideo(&root);
    video->attachToOwner();
    mvObject* object = makeObject(&root);
    object->usedBones = {0, 1, 0};
    mvSkeleton* skeleton = readSkeleton(object, makeSkeletonFile(armSkeleton()));
    // The use of bone 1 also counts for its parent, bone 0; bone 2 starts unused.
    const int32_t before[] = {1, 1, 0};
    skeleton->setVisible(true);
    // Two of the three bones have a parent, and each line takes two vertices.
    ASSERT_EQ(std::vector<int32_t>{4}, video->counts);
    EXPECT_EQ(0x12u, video->flags[0]);
    ASSERT_EQ(1u, skeleton->videoItems().size());
    // Showing adds one use to every bone, including the unused last one, as its line could not
    // follow the owner otherwise.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(before[i] + 1, skeleton->bone(i)->useCount);
    object->setPosition({0, 0, 2});
    root.update(0.01f);
    const mvVertex* lines = skeleton->lineData()->vertices;
    // Each pair runs from parent to child, so the middle joint appears twice; z = 2 is the owner's
    // new position.
    EXPECT_TRUE(vectorNear({0, 1, 2}, lines[0].position));
    EXPECT_TRUE(vectorNear({1, 1, 2}, lines[1].position));
    EXPECT_TRUE(vectorNear({1, 1, 2}, lines[2].position));
    EXPECT_TRUE(vectorNear({2, 1, 2}, lines[3].position));
    EXPECT_EQ(BLUE.toU32(), lines[0].color.toU32());
    skeleton->setColor(0x11223344u);
    EXPECT_EQ(0x11223344u, skeleton->color());
    // No update lies between, and the pointer was fetched earlier: setColor has to rewrite the
    // existing vertices itself.
    EXPECT_EQ(0x11223344u, lines[3].color.toU32());
    // Showing again replaces the item; hiding deletes it and gives the uses back.
    skeleton->setVisible(true);
    EXPECT_EQ(1u, skeleton->videoItems().size());
    skeleton->setVisible(false);
    EXPECT_TRUE(skeleton->videoItems().empty());
    EXPECT_EQ(nullptr, skeleton->lineData());
    // Two shows and one hide end at the starting counts, so replacing the item must not leave its
    // first uses behind.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(before[i], skeleton->bone(i)->useCount);
    // Items cleared with the module's others are not deleted twice.
    skeleton->setVisible(true);
    // Deletes the item without going through setVisible, so the hide below finds it already gone
    // and the uses must still be returned.
    skeleton->deleteVideoItems();
    skeleton->setVisible(false);
    EXPECT_EQ(0, skeleton->bone(2)->useCount);
}

TEST_F(SkeletonTest, AModelLoadedAfterTheSkeletonHasItsSubObjectsAttached) {
    const mvTempDirectory directory;
    // A model whose top-level object holds the sub-object "late".
    const auto objectChunk = [](const std::string& name, const std::vector<uint8_t>& children) {
        // The name fills a fixed field of 32 bytes, padded with zeros.
        std::vector<uint8_t> record(32, 0);
        std::copy(name.begin(), name.end(), record.begin());
        mvByteWriter writer(record);
        for (const float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) writer.writeF32(value);
        // The children's chunks lie inside the parent's record, after its own values; this nesting
        // makes "late" a sub-object of "arm".
        record.insert(record.end(), children.begin(), children.end());
        return chunkBytes(0x02000000, record);
    };
    writeData("late.mesh", objectChunk("arm", objectChunk("late", {})));
    // The index is reset after the file is written, so that the load below can find it by name.
    resetFileIndex();
    mvToolSkeleton file = armSkeleton();
    file.bones[2].attach = {"late"};
    mvObject* object = makeObject(&root);
    mvSkeleton* skeleton = readSkeleton(object, makeSkeletonFile(file));
    // Nothing is called "late" yet, so the bone has no use. The skeleton must keep the name until
    // the model is loaded.
    EXPECT_EQ(0, skeleton->bone(2)->useCount);
    object->loadFromFile("late.mesh", 0);
    mvObject* late = object->findObject("late");
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(1, late->boneDriven);
    EXPECT_EQ(skeleton, late->skeleton);
    // The attachment counts as a use; without it the update would skip the bone and "late" would
    // not follow.
    EXPECT_EQ(1, skeleton->bone(2)->useCount);
    root.update(0.01f);
    EXPECT_TRUE(matrixNear(skeleton->bone(2)->world, late->matrix()));
    resetFileIndex();
}
