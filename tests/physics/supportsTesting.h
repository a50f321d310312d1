// The fixture of the tests of what rests on supports and in piles: balls, ground meshes and boxes
// made as a script makes them.
#pragma once

#include "physicsTesting.h"

namespace {

class SupportsTest : public PhysicsTest {
protected:
    // A ball of radius r made as a script makes it: genMeshEllipsoid of its diameter.
    mvPhysObj* sphere(mvModule* owner, const mvVector3& p, float r) {
        auto* body = new mvPhysObj(owner);
        body->attachToOwner();
        callWith(*body, "genMeshEllipsoid", {2 * r, 2 * r, 2 * r, 8});
        set(*body, "mass", makeVFloat(1));
        callWith(*body, "setPosition", {p.x, p.y, p.z});
        return body;
    }
    // count crates made at one point on a ground, watched until they rest.
    // The crates may reach topSpeed and all rest before restsBy seconds.
    void coincidentCrates(int count, float topSpeed, float restsBy);
    // The twelve outward triangles of a box from low to high, as a loaded model has them.
    static TestMesh boxModel(const mvVector3& low, const mvVector3& high) {
        TestMesh mesh;
        for (int k = 0; k < 8; ++k)
            mesh.addVertex({k & 1 ? high.x : low.x, k & 2 ? high.y : low.y, k & 4 ? high.z : low.z});
        // Each face as four corners counter-clockwise seen from outside.
        const uint32_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
        for (const auto& f : faces) mesh.indices.insert(mesh.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
        mesh.addMaterial(0, uint32_t(mesh.indices.size()));
        return mesh;
    }
    // A square ground of one material.
    static TestMesh floor(float s) {
        TestMesh mesh = TestMesh::ground(s);
        mesh.materials.pop_back();
        mesh.materials.back().indexCount = 6;
        return mesh;
    }
};

} // namespace
