// Test helpers for the physics world: a world at 512 sub-steps per second, balls and boxes,
// hand-made mesh records, a body that records its activate and stop calls, and a runner of tables
// of cases.
#pragma once

#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "platform/mvMessageQueue.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "physics/mvStaticObj.h"
#include "render/mvRenderRecords.h"

// Calls f with every combination of one value from each list, as loops nested in the lists' order
// (the first list outermost): the runner of a test's table of cases.
template <class F> void everyCombination(F&& f) { f(); }
template <class F, class T, class... Rest>
void everyCombination(F&& f, const std::vector<T>& first, const Rest&... rest) {
    for (const T& value : first)
        everyCombination([&](const auto&... others) { f(value, others...); }, rest...);
}

// A mesh record with its own arrays.
struct TestMesh {
    std::vector<mvVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<mvMeshMaterial> materials;
    uint32_t flags = MESH_VISUAL | MESH_COLLISION;

    mvMeshData data() {
        mvMeshData mesh;
        mesh.vertices = vertices.data();
        mesh.vertexCount = uint32_t(vertices.size());
        mesh.indices = indices.data();
        mesh.indexCount = uint32_t(indices.size());
        mesh.materials = materials.data();
        mesh.materialCount = uint32_t(materials.size());
        mesh.flags = flags;
        return mesh;
    }
    void addVertex(const mvVector3& p) {
        mvVertex v;
        v.position = p;
        vertices.push_back(v);
    }
    // One material over indices [first, first + count).
    void addMaterial(uint32_t first, uint32_t count, uint8_t collide = 1) {
        mvMeshMaterial m;
        m.firstIndex = first;
        m.indexCount = count;
        m.vertexCount = uint32_t(vertices.size());
        m.collide = collide;
        materials.push_back(m);
    }

    // A square at height y spanning -s..s on x and z: two triangles facing up, material 0 for
    // the half x < z and 1 for the other.
    static TestMesh ground(float s, float y = 0) {
        TestMesh mesh;
        mesh.addVertex({-s, y, -s});
        mesh.addVertex({-s, y, s});
        mesh.addVertex({s, y, s});
        mesh.addVertex({s, y, -s});
        mesh.indices = {0, 1, 2, 0, 2, 3};
        mesh.addMaterial(0, 3);
        mesh.addMaterial(3, 3);
        return mesh;
    }

    // A bowl y = (x^2 + z^2) / 4 over -2..2 on x and z, 16 x 16 cells of two triangles.
    static TestMesh bowl() {
        TestMesh mesh;
        constexpr int cells = 16;
        for (int i = 0; i <= cells; ++i) {
            for (int j = 0; j <= cells; ++j) {
                const float x = float(i) * 4 / cells - 2, z = float(j) * 4 / cells - 2;
                mesh.addVertex({x, 0.25f * (x * x + z * z), z});
            }
        }
        for (uint32_t i = 0; i < cells; ++i) {
            for (uint32_t j = 0; j < cells; ++j) {
                const uint32_t a = i * (cells + 1) + j, b = a + 1, c = b + cells + 1, d = a + cells + 1;
                mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
            }
        }
        mesh.addMaterial(0, uint32_t(mesh.indices.size()));
        return mesh;
    }
};

// A body that logs "activate <name>" and "stop <name>" with the sub-step they fell in.
class RecordingBody : public mvPhysObj {
public:
    RecordingBody(mvModule* owner, std::string name, std::vector<std::string>& log)
        : mvPhysObj(owner), name(std::move(name)), log(log) {}
    void activate() override {
        const bool was = active;
        mvPhysObj::activate();
        if (!was && active) log.push_back("activate " + name);
    }
    void stop() override {
        const bool was = active;
        mvPhysObj::stop();
        if (was && !active) log.push_back("stop " + name);
    }
    std::string name;
    std::vector<std::string>& log;
};

// How often the step meets the objects of a crowd (as the other side of a contact test, a ray's
// target, or by their update): a signal (SIGINT, SIGTERM) comes at the given meeting, and the
// meetings after it are counted.
struct Meetings {
    int signalAt;
    int met = 0, afterSignal = 0;
    void meet() {
        if (interruptRequested()) ++afterSignal;
        else if (++met == signalAt) requestInterrupt();
    }
};

// A module of a crowd that counts its updates as meetings.
template <class Base> class SignalledModule : public Base {
public:
    SignalledModule(mvModule* owner, Meetings& meetings) : Base(owner), meetings(meetings) {}
    bool update(float dt) override {
        meetings.meet();
        return Base::update(dt);
    }
    Meetings& meetings;
};

// A collision object of a crowd that also counts the contact and ray tests against it.
template <class Base> class SignalledBody : public SignalledModule<Base> {
public:
    using SignalledModule<Base>::SignalledModule;
    void collideBox(mvContactBuffer& contacts, mvPhysObj& mover) override {
        this->meetings.meet();
        Base::collideBox(contacts, mover);
    }
    void collideEllipsoid(mvContactBuffer& contacts, mvPhysObj& mover) override {
        this->meetings.meet();
        Base::collideEllipsoid(contacts, mover);
    }
    void collideMesh(mvContactBuffer& contacts, mvPhysObj& mover) override {
        this->meetings.meet();
        Base::collideMesh(contacts, mover);
    }
    float rayTest(mvPhysRay& bundle, mvRayHit& hit) override {
        this->meetings.meet();
        return Base::rayTest(bundle, hit);
    }
};

class PhysicsTest : public TreeTest {
protected:
    static constexpr float H = 1.0f / 512;

    mvPhysics* makeWorld(mvModule* owner = nullptr) {
        auto* world = new mvPhysics(owner ? owner : &root);
        world->attachToOwner();
        world->stepTime = H;
        return world;
    }
    // A sphere of radius r and mass m at p, not yet active.
    RecordingBody* ball(mvModule* owner, const mvVector3& p, float r = 0.5f, float m = 1, const std::string& name = "ball") {
        auto* body = new RecordingBody(owner, name, log);
        body->attachToOwner();
        body->setCollStyle(COLLSTYLE_ELLIPSOID);
        body->radius = r;
        body->setMass(m);
        body->setPosition(p);
        return body;
    }
    // A box body of the given size (its meshBounds and bounds), mass m at p.
    RecordingBody* box(mvModule* owner, const mvVector3& p, const mvVector3& size, float m = 1,
                       const std::string& name = "box") {
        auto* body = ball(owner, p, size.length() * 0.5f, m, name);
        body->setCollStyle(COLLSTYLE_BOX);
        body->meshBounds = {size * -0.5f, size * 0.5f};
        body->bounds = body->meshBounds;
        body->computeInertia();
        return body;
    }
    // A body made as a script makes it: new_physicObject, genMeshBox, mass, setPosition.
    mvPhysObj* crate(mvModule* owner, const mvVector3& p, const mvVector3& size = {1, 1, 1}, float mass = 1) {
        auto* body = new mvPhysObj(owner);
        body->attachToOwner();
        callWith(*body, "genMeshBox", {size.x, size.y, size.z});
        set(*body, "mass", makeVFloat(mass));
        callWith(*body, "setPosition", {p.x, p.y, p.z});
        return body;
    }
    static void activate(mvPhysObj* body) { result(*body, "activate"); }
    // A static generated box centred at p, as a script makes it.
    mvStaticObj* staticBox(mvModule* owner, const mvVector3& p, const mvVector3& size) {
        auto* object = new mvStaticObj(owner);
        object->attachToOwner();
        callWith(*object, "genMeshBox", {size.x, size.y, size.z});
        callWith(*object, "setPosition", {p.x, p.y, p.z});
        return object;
    }
    // A static object under owner whose collision geometry is mesh.
    mvStaticObj* staticMesh(mvModule* owner, TestMesh mesh) {
        auto* object = new mvStaticObj(owner);
        object->attachToOwner();
        mvMeshData data = mesh.data();
        object->meshLoaded(&data);
        return object;
    }
    // A script member call with float arguments, as a script makes it.
    static void callWith(mvModule& module, const std::string& name, std::vector<float> floats) {
        std::vector<ValueRef> values;
        mvArgList args;
        for (float f : floats) {
            values.emplace_back(makeVFloat(f));
            args.push_back(values.back().get());
        }
        ValueRef held(module.callMethod(name, nullptr, args));
    }
    // Runs n sub-steps of 1/512 s, one frame each.
    static void steps(mvPhysics* world, int n) {
        for (int i = 0; i < n; ++i) world->update(H);
    }
    // Counts the sub-steps until the log gains an entry (at most limit); 0 when none came.
    int stepsUntilLogged(mvPhysics* world, int limit) {
        const size_t before = log.size();
        for (int i = 1; i <= limit; ++i) {
            world->update(H);
            if (log.size() != before) return i;
        }
        return 0;
    }
};
