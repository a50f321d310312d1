// Drivers, passengers and the plain vehicle: the controller calls, the event orders and every
// destruction path (driver deleted, vehicle deleted, driver moved, deletes inside handlers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "physics/mvPhysics.h"
#include "vehicles/mvVehicle.h"

namespace {

// A base shared by drivers and passengers, so that nameOf can get the name of either with one
// cast.
struct Named {
    virtual ~Named() = default;
    std::string name;
};

// A driver module that logs its fills and its seatings.
class TestDriver : public mvModule, public mvDriver, public Named {
public:
    TestDriver(mvModule* owner, std::string n, std::vector<std::string>& log) : mvModule(owner), log(log) {
        name = std::move(n);
    }
    // Logs who asked and what was passed, for example "fill own 0x10000 null 0 0.5". The buffer is
    // tested for null but not touched, as a plain vehicle passes none.
    void fillControls(mvModule* object, uint32_t typeCode, uint8_t* buffer, int32_t length, float dt) override {
        char text[96];
        std::snprintf(text, sizeof text, "fill %s %#x %s %d %g", object == drivenVehicle() ? "own" : "other",
                      typeCode, buffer ? "buffer" : "null", length, double(dt));
        log.push_back(text);
    }
    // The line is logged before the base class stores the vehicle, so the log shows when the call
    // came in relation to the vehicle's events.
    void setDrivenVehicle(mvVehicle* vehicle) override {
        log.push_back(name + (vehicle ? " seated" : " unseated"));
        mvDriver::setDrivenVehicle(vehicle);
    }
    void destroy() override {
        // The driver leaves its seat before the module is torn down, while the driverChange
        // handlers can still read its name. The check keeps a repeated destroy from leaving twice.
        if (!isDestroyed()) leaveVehicle();
        mvModule::destroy();
    }
    // Refers to the test's own log, so lines from drivers and vehicles end up in one list in the
    // order they happened.
    std::vector<std::string>& log;
};

class TestPassenger : public mvModule, public mvPassenger, public Named {
public:
    TestPassenger(mvModule* owner, std::string n) : mvModule(owner) { name = std::move(n); }
};

class VehicleTest : public TreeTest {
protected:
    // The tree goes while the handlers' state is still here.
    ~VehicleTest() override { root.destroy(); }

    // Makes a vehicle whose three events each log one line: the vehicle's name, the event and the
    // name of each argument, as in "A driverChange null d".
    mvVehicle* makeVehicle(mvModule* owner, const std::string& name) {
        auto* vehicle = new mvVehicle(owner);
        vehicle->attachToOwner();
        names[vehicle] = name;
        for (const char* event : {"driverChange", "passengerEnter", "passengerExit"}) {
            vehicle->addEventHandler(event, handler([this, vehicle, event](const mvArgList& args, mvVariant*) {
                std::string line = names[vehicle];
                line.append(" ").append(event);
                for (mvVariant* arg : args) line.append(" ").append(nameOf(arg));
                // For an entering passenger the line also tells whether it is already among the
                // vehicle's children at that moment.
                if (std::string(event) == "passengerEnter") {
                    auto* child = objectFromValueAs<mvModule>(args[0]);
                    const auto& kids = vehicle->children();
                    line += std::find(kids.begin(), kids.end(), child) == kids.end() ? " unlinked" : " linked";
                }
                log.push_back(line);
                // The hook comes after the line is logged and nothing of the vehicle is used after
                // it, because some hooks delete the vehicle or the driver.
                if (onEvent) onEvent(event);
                return nullptr;
            }));
        }
        return vehicle;
    }
    TestDriver* makeDriver(const std::string& name) {
        auto* driver = new TestDriver(&root, name, log);
        driver->attachToOwner();
        return driver;
    }
    // Tells apart a value of another type, an object value that holds nothing, a named module and
    // a vehicle known by its address. Looking up with count first avoids adding unknown objects to
    // the map.
    std::string nameOf(mvVariant* value) {
        if (value->typeId() != VT_OBJECT) return "<not an object>";
        auto* object = objectFromValueAs<mvScriptObject>(value);
        if (!object) return "null";
        if (auto* named = dynamic_cast<Named*>(object)) return named->name;
        return names.count(object) ? names[object] : "?";
    }
    void setDriverValue(mvVehicle& vehicle, mvVariant* value) { set(vehicle, "driver", value); }

    // Vehicles have no name of their own here, so they are found by address. Entries stay after a
    // vehicle is deleted; the address is only a key and is not followed.
    std::map<const mvScriptObject*, std::string> names;
    std::function<void(const std::string&)> onEvent;
};

TEST_F(VehicleTest, PlainVehicleAsksItsDriverOncePerUpdateBeforeTheBody) {
    mvVehicle* car = makeVehicle(&root, "A");
    TestDriver* d = makeDriver("d");
    make(car, "child");
    car->setDriver(d);
    log.clear();
    car->update(0.5f);
    car->update(0.25f);
    // The driver is asked before the children are updated, once for each update and with that
    // update's own time step.
    EXPECT_EQ(log, (std::vector<std::string>{"fill own 0x10000 null 0 0.5", "child", "fill own 0x10000 null 0 0.25",
                                             "child"}));
}

TEST_F(VehicleTest, SeatingFiresDriverChangeEveryTime) {
    mvVehicle* car = makeVehicle(&root, "A");
    TestDriver* d = makeDriver("d");
    TestDriver* e = makeDriver("e");
    setDriverValue(*car, makeVObject(d));
    // Seating the same driver again is not skipped: d is unseated, the event reports "d d" and d
    // is seated once more.
    setDriverValue(*car, makeVObject(d));
    EXPECT_EQ(nameOf(ValueRef(car->callMethod("driver", nullptr, mvNoArgs)).get()), "d");
    setDriverValue(*car, makeVObject(e));
    // The order for each change is: the old driver is unseated, the event fires, and then the new
    // one is seated.
    EXPECT_EQ(log, (std::vector<std::string>{"A driverChange null d", "d seated", "d unseated",
                                             "A driverChange d d", "d seated", "d unseated",
                                             "A driverChange d e", "e seated"}));
    EXPECT_EQ(d->drivenVehicle(), nullptr);
    EXPECT_EQ(e->drivenVehicle(), car);
}

TEST_F(VehicleTest, DriverWrittenAnythingButADriverActsAsNull) {
    mvVehicle* car = makeVehicle(&root, "A");
    TestDriver* d = makeDriver("d");
    mvModule* plain = make(&root, "plain");
    // The handle number of a driver that no longer exists, to be tried next to the number of a
    // living one.
    const int32_t stale = [&] {
        TestDriver* gone = makeDriver("gone");
        const int32_t handle = mvHandleRegistry::handleOf(gone);
        gone->destroyAndRelease();
        return handle;
    }();
    for (mvVariant* value : {makeVObject(plain), makeVInt(mvHandleRegistry::handleOf(d)), makeVString("d"),
                             makeVObject(nullptr), makeVInt(stale)}) {
        // Seats d again for each value, so every round has a driver to lose, and then drops the
        // log lines of the seating.
        car->setDriver(d);
        log.clear();
        setDriverValue(*car, value);
        // A wrong value does not leave the old driver in place: d is unseated and the event
        // reports null as the new driver.
        EXPECT_EQ(log, (std::vector<std::string>{"d unseated", "A driverChange d null"}));
        EXPECT_EQ(car->driver(), nullptr);
        EXPECT_EQ(nameOf(ValueRef(car->callMethod("driver", nullptr, mvNoArgs)).get()), "null");
    }
}

TEST_F(VehicleTest, PassengersAreAnnouncedBeforeTheyAreLinked) {
    mvVehicle* car = makeVehicle(&root, "A");
    auto* p = new TestPassenger(car, "p");
    p->attachToOwner();
    // A plain module under the vehicle is no passenger: it adds nothing to the list and fires no
    // event.
    make(car, "plain");
    EXPECT_EQ(p->vehicle(), car);
    EXPECT_EQ(car->passengers(), std::vector<mvPassenger*>{p});
    p->setOwner(&root);
    EXPECT_EQ(p->vehicle(), nullptr);
    EXPECT_TRUE(car->passengers().empty());
    // "unlinked" shows that passengerEnter fires before p is among the children, so a handler
    // cannot count on finding it there.
    EXPECT_EQ(log, (std::vector<std::string>{"A passengerEnter p unlinked", "A passengerExit p"}));
}

TEST_F(VehicleTest, DeletingTheDriverUnseatsItAndKeepsTheControls) {
    mvVehicle* car = makeVehicle(&root, "A");
    TestDriver* d = makeDriver("d");
    car->setDriver(d);
    log.clear();
    d->destroyAndRelease();
    EXPECT_EQ(log, (std::vector<std::string>{"d unseated", "A driverChange d null"}));
    EXPECT_EQ(car->driver(), nullptr);
    log.clear();
    car->update(0.1f);
    // With the driver gone the update asks nobody, so no fill line appears.
    EXPECT_TRUE(log.empty());
}

TEST_F(VehicleTest, DeletingTheVehicleUnseatsItsDriverWhileWhole) {
    mvVehicle* car = makeVehicle(&root, "A");
    TestDriver* d = makeDriver("d");
    auto* p = new TestPassenger(car, "p");
    p->attachToOwner();
    car->setDriver(d);
    log.clear();
    car->destroyAndRelease();
    // Only the driver is announced when the vehicle goes; the passenger aboard gets no
    // passengerExit. The driver itself lives on, without a vehicle.
    EXPECT_EQ(log, (std::vector<std::string>{"d unseated", "A driverChange d null"}));
    EXPECT_EQ(d->drivenVehicle(), nullptr);
}

TEST_F(VehicleTest, DriverMovedToAnotherVehicleLeavesTheFirst) {
    mvVehicle* a = makeVehicle(&root, "A");
    mvVehicle* b = makeVehicle(&root, "B");
    TestDriver* d = makeDriver("d");
    a->setDriver(d);
    log.clear();
    b->setDriver(d);
    // The first vehicle reports its loss before the second reports its gain, so d never counts as
    // the driver of both.
    EXPECT_EQ(log, (std::vector<std::string>{"d unseated", "A driverChange d null", "B driverChange null d",
                                             "d seated"}));
    EXPECT_EQ(a->driver(), nullptr);
    EXPECT_EQ(b->driver(), d);
    log.clear();
    a->update(0.1f);
    EXPECT_TRUE(log.empty());
}

TEST_F(VehicleTest, DeletesInsideHandlersAreSafe) {
    mvVehicle* car = makeVehicle(&root, "A");
    TestDriver* d = makeDriver("d");
    onEvent = [&](const std::string& event) {
        if (event == "driverChange" && d) {
            TestDriver* gone = d;
            // d is cleared before the delete, because deleting the driver can fire driverChange
            // again, and the hook would then delete it a second time.
            d = nullptr;
            gone->destroyAndRelease();
        }
    };
    car->setDriver(d);
    // The driver was deleted inside the event that announced it, so setDriver must not leave it
    // seated.
    EXPECT_EQ(car->driver(), nullptr);
    car->update(0.1f);

    mvVehicle* other = makeVehicle(&root, "B");
    const mvWeak<mvVehicle> weak(other);
    onEvent = [&](const std::string& event) {
        // The vehicle goes while p is being announced and not yet linked. p must end up with no
        // owner and no vehicle instead of pointing at the deleted one.
        if (event == "passengerEnter") other->destroyAndRelease();
    };
    auto* p = new TestPassenger(other, "p");
    p->attachToOwner();
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(p->owner(), nullptr);
    EXPECT_EQ(p->vehicle(), nullptr);

    // The same through the owner property of a module that already exists.
    mvVehicle* third = makeVehicle(&root, "C");
    auto* q = new TestPassenger(&root, "q");
    q->attachToOwner();
    // The hook captures this variable by reference, so pointing it at the third vehicle makes the
    // same hook delete that one. This has to come before the owner is set, which fires the event.
    other = third;
    set(*q, "owner", makeVObject(third));
    // The root was the owner before, but a move that fails this way does not put q back there.
    EXPECT_EQ(q->owner(), nullptr);
}

TEST_F(VehicleTest, ActivateVehicleWakesTheDrivenBody) {
    auto* world = new mvPhysics(&root);
    world->attachToOwner();
    mvVehicle* car = makeVehicle(world, "A");
    car->setMass(1000);
    TestDriver* d = makeDriver("d");
    // Without a vehicle the call does nothing, so the car is still inactive. After the seating the
    // same call wakes it.
    d->activateVehicle();
    EXPECT_EQ(car->active, 0);
    car->setDriver(d);
    d->activateVehicle();
    EXPECT_EQ(car->active, 1);
}

} // namespace
