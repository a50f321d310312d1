// Test helpers for scene objects: an object that records the meshes handed to it (and makes
// recording sub-objects), and a tree test whose working directory holds the model fixtures.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "engine/moduleTesting.h"
#include "scene/mvObject.h"
#include "scene/mvReaderState.h"
#include "support/mvTempDirectory.h"

// A copy of one mesh as meshLoaded saw it, with the object it was handed to.
struct RecordedMesh {
    // Identifies which object in a tree received the mesh. It is a plain pointer that owns
    // nothing, so it is valid only while that object lives.
    mvObject* object;
    uint32_t flags;
    std::vector<mvVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<mvBoneWeight> weights;
    std::vector<mvMeshMaterial> materials;
};

// validateMesh of a recorded copy.
inline bool validateMeshOf(RecordedMesh& copy) {
    // The mesh only borrows the copy's arrays, so the copy must outlive the call. The weights are
    // not passed on: the result speaks for vertices, indices, materials and flags.
    mvMeshData mesh;
    mesh.vertices = copy.vertices.data();
    mesh.vertexCount = uint32_t(copy.vertices.size());
    mesh.indices = copy.indices.data();
    mesh.indexCount = uint32_t(copy.indices.size());
    mesh.materials = copy.materials.data();
    mesh.materialCount = uint32_t(copy.materials.size());
    mesh.flags = copy.flags;
    return validateMesh(mesh);
}

class RecordingObject : public mvObject {
public:
    RecordingObject(mvModule* owner, std::vector<RecordedMesh>& meshes) : mvObject(owner), meshes(meshes) {}

    // Copies everything before the base class gets the mesh, so the record shows the data as it
    // was handed in, whatever the base does with it.
    void meshLoaded(mvMeshData* mesh) override {
        RecordedMesh copy{this, mesh->flags, {}, {}, {}, {}};
        copy.vertices.assign(mesh->vertices, mesh->vertices + mesh->vertexCount);
        copy.indices.assign(mesh->indices, mesh->indices + mesh->indexCount);
        // A mesh without skinning has a null pointer here and its weights stay empty. Otherwise
        // there are MESH_WEIGHT_SLOTS entries per vertex, and the cast keeps the product from
        // wrapping at 32 bits.
        if (mesh->skinWeights)
            copy.weights.assign(mesh->skinWeights, mesh->skinWeights + size_t(mesh->vertexCount) * MESH_WEIGHT_SLOTS);
        copy.materials.assign(mesh->materials, mesh->materials + mesh->materialCount);
        meshes.push_back(copy);
        mvObject::meshLoaded(mesh);
    }
    // Ignores the requested type. Sub-objects share the parent's list, so a whole tree records
    // into one vector in loading order.
    mvObject* createObject(int32_t, mvModule* owner) override {
        auto* object = new RecordingObject(owner, meshes);
        object->attachToOwner();
        return object;
    }

    std::vector<RecordedMesh>& meshes;
};

class SceneFileTest : public TreeTest {
protected:
    SceneFileTest() {
        const char* fixtures = std::getenv("MV_SCENE_FIXTURES");
        if (fixtures)
            std::filesystem::copy(fixtures, ".", std::filesystem::copy_options::recursive);
        // Must follow the copy, so that lookups see the fixtures.
        resetFileIndex();
        mvReaderState::resetForTests();
    }
    ~SceneFileTest() override { resetFileIndex(); }

    RecordingObject* object(mvModule* owner) {
        auto* o = new RecordingObject(owner, meshes);
        o->attachToOwner();
        return o;
    }
    RecordingObject* load(const std::string& path, float scale = 0) {
        RecordingObject* o = object(&root);
        o->loadFromFile(path, scale);
        return o;
    }

    mvTempDirectory directory;
    std::vector<RecordedMesh> meshes;
};
