#include "vehicles/mvVehicle.h"

#include <algorithm>

#include "script/mvValueFactory.h"

namespace {

// The module behind a driver as an object value; the null object for none.
mvVariant* driverValue(mvDriver* driver) { return makeVObject(dynamic_cast<mvModule*>(driver)); }

void fireWithArgs(mvModule& module, const char* name, const mvArgList& args) {
    if (mvVariant* result = module.fireEvent(name, &args)) result->release();
}

} // namespace

mvVehicle::mvVehicle(mvModule* owner) : mvPhysObj(owner) {}

const mvMembers<mvVehicle>& mvVehicle::members() {
    using M = mvMember<mvVehicle>;
    static const mvMembers<mvVehicle> table(&mvPhysObj::members(), {
        M::property("driver", [](mvVehicle& v) { return driverValue(v.driver()); },
                    [](mvVehicle& v, mvVariant* value) {
                        // Only an object value names a driver: numbers and texts act as null.
                        mvDriver* driver = value->typeId() == VT_OBJECT ? objectFromValueAs<mvDriver>(value) : nullptr;
                        v.setDriver(driver);
                    }),
    });
    return table;
}

const mvEventTable& mvVehicle::declaredEvents() {
    static const mvEventTable table(&mvPhysObj::declaredEvents(), {
        {"passengerEnter", "passenger", "a passenger got in (became the vehicle's child)."},
        {"passengerExit", "passenger", "a passenger got out."},
        {"driverChange", "oldDriver, newDriver", "the driver changed; either may be an empty object."},
    });
    return table;
}

std::vector<mvPassenger*> mvVehicle::passengers() const {
    std::vector<mvPassenger*> alive;
    for (const mvWeak<mvPassenger>& entry : m_passengers.items())
        if (mvPassenger* passenger = entry.get()) alive.push_back(passenger);
    return alive;
}

// The handlers of both events may delete or move the child, or delete this vehicle. A handler
// that deletes or moves the child ends its entry or exit here: the handler's move stands. Both
// stay held to the end, since the base's list change follows the handlers.
void mvVehicle::addChild(mvModule* child) {
    const mvHeldModule self(this);
    const mvHeldModule heldChild(child);
    auto* passenger = dynamic_cast<mvPassenger*>(child);
    if (passenger && !isDestroyed()) {
        const uint32_t placement = child->placementCount();
        const auto unmoved = [&] { return child->placementCount() == placement; };
        m_passengers.add(passenger);
        passenger->setVehicle(this);
        if (unmoved() && !isDestroyed()) {
            mvVariant* value = makeVObject(child);
            fireWithArgs(*this, "passengerEnter", {value});
            value->release();
        }
        if (!unmoved()) return;
        if (isDestroyed()) {
            // A destroyed module keeps no children, so the new one is left detached (kept by
            // the root) instead of joining.
            passenger->setVehicle(nullptr);
            if (unmoved()) child->setOwner(nullptr);
            return;
        }
    }
    mvPhysObj::addChild(child);
}

void mvVehicle::removeChild(mvModule* child) {
    const mvHeldModule self(this);
    const mvHeldModule heldChild(child);
    auto* passenger = dynamic_cast<mvPassenger*>(child);
    if (passenger) {
        const bool listed = m_passengers.remove(passenger);
        // A vehicle being destroyed lets its passengers go without telling them.
        if (!isDestroyed() && listed) {
            const uint32_t placement = child->placementCount();
            passenger->setVehicle(nullptr);
            if (child->placementCount() == placement) {
                mvVariant* value = makeVObject(child);
                fireWithArgs(*this, "passengerExit", {value});
                value->release();
            }
            if (child->placementCount() != placement) return;
        }
    }
    mvPhysObj::removeChild(child);
}

void mvVehicle::destroy() {
    if (isDestroyed()) return;
    const mvHeldModule self(this);
    if (m_driver.get()) setDriver(nullptr);
    m_driver.reset();
    m_passengers.clear();
    mvPhysObj::destroy();
}

bool mvVehicle::update(float dt) {
    if (mvDriver* driver = m_driver.get()) {
        driver->fillControls(this, controls.typeCode, controls.buffer, int32_t(controls.lengthInBytes), dt);
        // The driver may have deleted this vehicle.
        if (isDestroyed()) return true;
    }
    return mvPhysObj::update(dt);
}

void mvVehicle::setDriver(mvDriver* newDriver) {
    const mvHeldModule self(this);
    const mvWeak<mvDriver> incoming(newDriver);
    if (mvVehicle* other = newDriver ? newDriver->drivenVehicle() : nullptr; other && other != this) {
        if (other->driver() == newDriver) other->setDriver(nullptr);
    }
    const mvWeak<mvDriver> previous = m_driver;
    const mvHeldModule heldPrevious(dynamic_cast<mvModule*>(previous.get()));
    // The seat is empty before the old driver hears of it: a handler that deletes the driver
    // then finds it unseated instead of unseating it again.
    m_driver.reset();
    if (mvDriver* old = previous.get()) old->setDrivenVehicle(nullptr);
    // Handlers run above may have deleted the new driver.
    m_driver = incoming;
    mvVariant* oldValue = driverValue(previous.get());
    mvVariant* newValue = driverValue(incoming.get());
    fireWithArgs(*this, "driverChange", {oldValue, newValue});
    oldValue->release();
    newValue->release();
    // Seated only when it is still the driver after the handlers.
    mvDriver* seated = m_driver.get();
    if (seated && m_driver == incoming) seated->setDrivenVehicle(this);
}
