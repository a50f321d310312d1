// Copies of a server's objects bound under its ids, live and again from the client's recording:
// every networked class (a body, cars with 0, 2, 4 and 6 tyres, airplanes with 2 and 3 tyres, a
// player, a rotating object, a weapon) as the copy of every other. A copy whose state has the
// same form follows its object; any other copy keeps its own state, and the client says so with an
// "errorMsg" that names both forms, once each time the copy stops fitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvReplayServer.h"
#include "net/mvServer.h"
#include "netPeers.h"
#include "physics/mvPhysics.h"
#include "support/mvTempDirectory.h"
#include "vehicles/mvAirplane.h"
#include "vehicles/mvCar.h"
#include "vehicles/mvPlayer.h"
#include "vehicles/mvRotatingObject.h"
#include "vehicles/mvTyre.h"
#include "vehicles/mvWeapon.h"

namespace {

constexpr float FRAME = 0.05f;

template <class T> T* attached(T* module) {
    module->attachToOwner();
    return module;
}

template <class Vehicle> mvModule* withTyres(mvModule* owner, int count) {
    auto* vehicle = attached(new Vehicle(owner));
    for (int i = 0; i < count; ++i) {
        auto* tyre = attached(new mvTyre(vehicle));
        tyre->setPosition({i % 2 ? 0.8f : -0.8f, -0.5f, float(i / 2) * 1.4f - 1.4f});
        tyre->computeRestPose();
    }
    return vehicle;
}

// One networked class: how it is made (without mass), and how a misfit report names the states
// it writes and itself as a copy.
struct Kind {
    const char* label;
    mvModule* (*make)(mvModule* owner);
    const char* state;
    const char* copy;
};

const Kind KINDS[] = {
    {"body", [](mvModule* o) -> mvModule* { return attached(new mvPhysObj(o)); },
     "a body or a car without tyres (21 bytes)", "mvPhysObj is a body (21 bytes)"},
    {"car with 0 tyres", [](mvModule* o) { return withTyres<mvCar>(o, 0); },
     "a body or a car without tyres (21 bytes)", "mvCar is a car without tyres (21 bytes)"},
    {"car with 2 tyres", [](mvModule* o) { return withTyres<mvCar>(o, 2); },
     "a car with 2 tyres (23 bytes)", "mvCar is a car with 2 tyres (23 bytes)"},
    {"car with 4 tyres", [](mvModule* o) { return withTyres<mvCar>(o, 4); },
     "a car with 4 tyres or an airplane without tyres (25 bytes)", "mvCar is a car with 4 tyres (25 bytes)"},
    {"car with 6 tyres", [](mvModule* o) { return withTyres<mvCar>(o, 6); },
     "a car with 6 tyres or an airplane with 2 tyres (27 bytes)", "mvCar is a car with 6 tyres (27 bytes)"},
    {"airplane with 2 tyres", [](mvModule* o) { return withTyres<mvAirplane>(o, 2); },
     "a car with 6 tyres or an airplane with 2 tyres (27 bytes)",
     "mvAirplane is an airplane with 2 tyres (27 bytes)"},
    {"airplane with 3 tyres", [](mvModule* o) { return withTyres<mvAirplane>(o, 3); },
     "a car with 7 tyres or an airplane with 3 tyres (28 bytes)",
     "mvAirplane is an airplane with 3 tyres (28 bytes)"},
    {"player", [](mvModule* o) -> mvModule* { return attached(new mvPlayer(o)); },
     "a body or a car without tyres (21 bytes)", "mvPlayer is a body (21 bytes)"},
    {"rotating object", [](mvModule* o) -> mvModule* { return attached(new mvRotatingObject(o)); },
     "a rotating object (6 bytes)", "mvRotatingObject is a rotating object (6 bytes)"},
    {"weapon", [](mvModule* o) -> mvModule* { return attached(new mvWeapon(o)); }, "a weapon (1 byte)",
     "mvWeapon is a weapon (1 byte)"},
};
constexpr int KIND_COUNT = int(std::size(KINDS));

// A copy follows states that have its own form: the same length, as only the length tells forms
// apart (a car with 6 tyres and an airplane with 2 write states of one layout).
bool sameForm(const Kind& a, const Kind& b) { return std::string(a.state) == b.state; }

// What a copy takes from its object's state and keeps without one: a body's position, a rotating
// object's aim, a weapon's trigger byte.
struct Followed {
    mvVector3 vector;
    int trigger = 0;
};

Followed followedOf(mvModule* module) {
    if (auto* body = dynamic_cast<mvPhysObj*>(module)) return {body->position};
    if (auto* turret = dynamic_cast<mvRotatingObject*>(module)) return {turret->aim};
    return {{}, dynamic_cast<mvWeapon*>(module)->controls[0]};
}

// The object of writer w is bound under the ids w * 10 + c, c being the copy's kind.
uint8_t idOf(int writer, int copy) { return uint8_t(writer * 10 + copy); }

std::string misfitReport(int writer, int copy) {
    return "Network state of object " + std::to_string(idOf(writer, copy)) +
           " does not fit its copy and is not applied: the state is " + KINDS[writer].state + ", the copy " +
           KINDS[copy].copy;
}

class CopyForms : public TreeTest {
protected:
    ~CopyForms() override { root.destroy(); }

    // The server's objects, moving at 10 m/s along x until they stop after the first second, a
    // rotating object aiming aside and a weapon holding its trigger.
    void serve() {
        server = attached(new mvServer(&root));
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
        auto* world = attached(new mvPhysics(server->game()));
        world->gravity = {0, 0, 0};
        for (int w = 0; w < KIND_COUNT; ++w) {
            mvModule* object = KINDS[w].make(world);
            if (auto* body = dynamic_cast<mvPhysObj*>(object)) {
                body->setMass(100);
                body->setPosition({20.0f * float(w), 10, -5});
                body->setVelocity({10, 0, 0});
            } else if (auto* turret = dynamic_cast<mvRotatingObject*>(object)) {
                turret->setAim({0.6f, -0.2f, -0.7f});
            } else {
                dynamic_cast<mvWeapon*>(object)->controls[0] = 5;
            }
            for (int c = 0; c < KIND_COUNT; ++c) server->bindObjectWithId(idOf(w, c), object);
            objects.push_back(object);
        }
    }

    // A client of port that makes its copies as the game starts, under the game, and binds them.
    void watch(int32_t port, bool record) {
        client = attached(new mvClient(&root));
        client->address = "127.0.0.1";
        client->port = port;
        client->name = "Ann";
        if (record) {
            ValueRef file(makeVString("game.replay"));
            ValueRef buffered(makeVBool(false));
            ValueRef none(client->callMethod("enableReplay", nullptr, {file.get(), buffered.get()}));
        }
        client->addEventHandler("game_starting", handler([this](const mvArgList&, mvVariant*) {
            copies.clear();
            made.clear();
            for (int w = 0; w < KIND_COUNT; ++w) {
                for (int c = 0; c < KIND_COUNT; ++c) {
                    mvModule* copy = KINDS[c].make(client->game());
                    client->bindObjectWithId(idOf(w, c), copy);
                    copies.push_back(copy);
                    made.push_back(followedOf(copy));
                }
            }
            return nullptr;
        }));
        client->join();
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            root.update(FRAME);
            if (server && server->clock() > 1.0f) {
                for (mvModule* object : objects)
                    if (auto* body = dynamic_cast<mvPhysObj*>(object)) body->setVelocity({0, 0, 0});
            }
        }
    }

    // Every copy against its object's state at the end of the live game, and its reports.
    void expectCopies(const std::string& run) {
        ASSERT_EQ(copies.size(), size_t(KIND_COUNT * KIND_COUNT)) << run;
        for (int w = 0; w < KIND_COUNT; ++w) {
            for (int c = 0; c < KIND_COUNT; ++c) {
                const size_t at = size_t(w * KIND_COUNT + c);
                const Followed now = followedOf(copies[at]);
                const Followed want = sameForm(KINDS[w], KINDS[c]) ? served[size_t(w)] : made[at];
                const std::string row = run + ": " + KINDS[w].label + " copied by " + KINDS[c].label;
                EXPECT_NEAR(now.vector.x, want.vector.x, 0.1f) << row;
                EXPECT_NEAR(now.vector.y, want.vector.y, 0.1f) << row;
                EXPECT_NEAR(now.vector.z, want.vector.z, 0.1f) << row;
                EXPECT_EQ(now.trigger, want.trigger) << row;
                std::vector<std::string> reports;
                const std::string about = "Network state of object " + std::to_string(idOf(w, c)) + " ";
                for (const std::string& error : errors)
                    if (error.starts_with(about)) reports.push_back(error);
                std::vector<std::string> expected;
                if (!sameForm(KINDS[w], KINDS[c])) expected.push_back(misfitReport(w, c));
                EXPECT_EQ(reports, expected) << row;
            }
        }
        errors.clear();
    }

    mvTempDirectory directory;
    mvFakeNameServices names;
    mvServer* server = nullptr;
    mvClient* client = nullptr;
    std::vector<mvModule*> objects;
    std::vector<Followed> served;
    std::vector<mvModule*> copies;
    std::vector<Followed> made;
};

TEST_F(CopyForms, EachClassCopiedByEachLiveAndReplayed) {
    serve();
    watch(server->port, true);
    frames(100);
    for (mvModule* object : objects) served.push_back(followedOf(object));
    expectCopies("live");

    server->destroyAndRelease();
    server = nullptr;
    client->destroyAndRelease();
    resetFileIndex();
    auto* replay = attached(new mvReplayServer(&root));
    replay->port = freeLoopbackPort(MV_SOCK_DGRAM);
    replay->start("game.replay");
    watch(replay->port, false);
    frames(120);
    expectCopies("replayed");
}

// A car and its copy that lose and get back tyres in turn: each time the copy stops fitting after it
// fitted, it stays where it is with one report, however many states miss it; each time it fits
// again it follows.
class CopyRefits : public TreeTest {
protected:
    ~CopyRefits() override { root.destroy(); }

    // Tyres of a vehicle, made or deleted until it has count.
    static void keepTyres(mvModule* vehicle, std::vector<mvModule*>& tyres, int count) {
        while (int(tyres.size()) > count) {
            tyres.back()->destroyAndRelease();
            tyres.pop_back();
        }
        while (int(tyres.size()) < count) {
            const int i = int(tyres.size());
            auto* tyre = attached(new mvTyre(vehicle));
            tyre->setPosition({i % 2 ? 0.8f : -0.8f, -0.5f, float(i / 2) * 1.4f - 1.4f});
            tyre->computeRestPose();
            tyres.push_back(tyre);
        }
    }
};

TEST_F(CopyRefits, EachMisfitAfterAFitIsReportedOnce) {
    struct Step {
        const char* what;
        int carTyres;
        int copyTyres;
        bool follows;
        int reports; // reports about the copy so far
    };
    const Step steps[] = {
        {"car and copy with 4 tyres", 4, 4, true, 0},
        {"the car loses a tyre", 3, 4, false, 1},
        {"the copy drops one too", 3, 3, true, 1},
        {"the car gets its tyre back", 4, 3, false, 2},
        {"the copy gets its tyre back", 4, 4, true, 2},
        {"the car loses two", 2, 4, false, 3},
    };
    mvFakeNameServices names;
    auto* server = attached(new mvServer(&root));
    server->port = freeLoopbackPort(MV_SOCK_DGRAM);
    server->start();
    auto* world = attached(new mvPhysics(server->game()));
    world->gravity = {0, 0, 0};
    auto* car = attached(new mvCar(world));
    car->setMass(100);
    std::vector<mvModule*> carTyres;
    keepTyres(car, carTyres, 4);
    server->bindObjectWithId(0, car);

    auto* client = attached(new mvClient(&root));
    client->address = "127.0.0.1";
    client->port = server->port;
    client->name = "Ann";
    mvCar* copy = nullptr;
    std::vector<mvModule*> copyTyres;
    client->addEventHandler("game_starting", handler([&](const mvArgList&, mvVariant*) {
        copy = attached(new mvCar(client->game()));
        copyTyres.clear();
        keepTyres(copy, copyTyres, 4);
        client->bindObjectWithId(0, copy);
        return nullptr;
    }));
    client->join();
    for (int i = 0; i < 40 && !copy; ++i) root.update(FRAME);
    ASSERT_NE(nullptr, copy);

    const std::string about = "Network state of object 0 ";
    for (size_t s = 0; s < std::size(steps); ++s) {
        const Step& step = steps[s];
        SCOPED_TRACE(step.what);
        keepTyres(car, carTyres, step.carTyres);
        keepTyres(copy, copyTyres, step.copyTyres);
        // The car stands at a place of its own for each step.
        const mvVector3 place{10.0f * float(s), 2, -5};
        car->setPosition(place);
        car->setVelocity({0, 0, 0});
        const mvVector3 before = copy->position;
        for (int i = 0; i < 40; ++i) root.update(FRAME);
        const mvVector3 want = step.follows ? place : before;
        EXPECT_NEAR(copy->position.x, want.x, 0.1f);
        EXPECT_NEAR(copy->position.y, want.y, 0.1f);
        EXPECT_NEAR(copy->position.z, want.z, 0.1f);
        EXPECT_EQ(step.reports, std::count_if(errors.begin(), errors.end(),
                                              [&](const std::string& e) { return e.starts_with(about); }));
    }
}

} // namespace
