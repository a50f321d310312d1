/*
 * Keeps a list of the tyres among the vehicle's children and merges their separate contact results
 * into one force and torque. The base update runs first, and then applyGrip reads the contact,
 * slip weight and grip fields of the tyres, so that order matters. The tyre rays follow the body's
 * activity: activate registers them, and stop or a change of owner takes them off. writeState and
 * readState walk the same tyre list, so sender and receiver must hold their tyres in the same
 * order.
 */
#include "vehicles/mvTyreVehicle.h"

#include <algorithm>
#include <cmath>

#include "core/mvMathUtil.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvTyre.h"

namespace {

// The room a network entry gives writeState.
constexpr int32_t STATE_ROOM = 255;

// NaN already fails the comparisons with 0; isfinite is there to reject infinity.
bool positiveFinite(const mvVector3& v) {
    return v.x > 0 && v.y > 0 && v.z > 0 && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

mvVector3 clampBetween(const mvVector3& v, const mvVector3& lo, const mvVector3& hi) {
    return {clampValue(v.x, lo.x, hi.x), clampValue(v.y, lo.y, hi.y), clampValue(v.z, lo.z, hi.z)};
}

mvVector3 positivePart(const mvVector3& v) { return {maxValue(v.x, 0.0f), maxValue(v.y, 0.0f), maxValue(v.z, 0.0f)}; }
mvVector3 negativePart(const mvVector3& v) { return {minValue(v.x, 0.0f), minValue(v.y, 0.0f), minValue(v.z, 0.0f)}; }

} // namespace

mvTyreVehicle::mvTyreVehicle(mvModule* owner) : mvVehicle(owner) {}

const mvMembers<mvTyreVehicle>& mvTyreVehicle::members() {
    using M = mvMember<mvTyreVehicle>;
    // Reading the property counts the live tyres, while writing it sets only the weight share, so
    // a script may read back another number than it wrote.
    static const mvMembers<mvTyreVehicle> table(&mvVehicle::members(), {
        M::property("tyreCount", [](mvTyreVehicle& v) { return makeVInt(v.tyreCount()); },
                    [](mvTyreVehicle& v, mvVariant* value) { v.sharedTyreCount = value->toInt(); }),
    });
    return table;
}

int32_t mvTyreVehicle::tyreCount() const {
    int32_t count = 0;
    forEachTyre([&count](mvTyre&) { ++count; });
    return count;
}

int32_t mvTyreVehicle::weightShareCount() const {
    // With sharedTyreCount 0, four tyres give 4 and none gives 1; with sharedTyreCount 6 the
    // result is 6 whatever is attached.
    return sharedTyreCount > 0 ? sharedTyreCount : std::max(tyreCount(), 1);
}

bool mvTyreVehicle::hasUsableMass() const {
    return mass > 0 && std::isfinite(mass) && positiveFinite(axisMass) && positiveFinite(inertia);
}

void mvTyreVehicle::addChild(mvModule* child) {
    auto* tyre = dynamic_cast<mvTyre*>(child);
    if (tyre && !isDestroyed()) {
        m_tyres.add(tyre);
        tyre->joinVehicle(this);
    }
    mvVehicle::addChild(child);
    if (tyre) holdChanged();
}

void mvTyreVehicle::removeChild(mvModule* child) {
    auto* tyre = dynamic_cast<mvTyre*>(child);
    if (tyre) {
        m_tyres.remove(tyre);
        // A tyre that already belongs to another vehicle keeps the ray it has there.
        if (tyre->vehicle() == this) tyre->joinVehicle(nullptr);
    }
    mvVehicle::removeChild(child);
    if (tyre) holdChanged();
}

void mvTyreVehicle::childSwitched(mvModule* child) {
    if (dynamic_cast<mvTyre*>(child)) holdChanged();
    mvVehicle::childSwitched(child);
}

void mvTyreVehicle::setOwner(mvModule* newOwner) {
    // Done before the base call, while m_owner is still the old owner.
    if (newOwner != m_owner) unregisterRays();
    mvVehicle::setOwner(newOwner);
}

void mvTyreVehicle::activate() {
    mvVehicle::activate();
    registerRays();
}

void mvTyreVehicle::stop() {
    mvVehicle::stop();
    // A "stop" handler that took away what it stood on (or activated it) woke it again: its rays
    // stay cast.
    if (!active) unregisterRays();
}

bool mvTyreVehicle::update(float dt) {
    if (!mvVehicle::update(dt)) return false;
    // The driver or a handler may have deleted the vehicle.
    if (isDestroyed()) return true;
    if (hasUsableMass()) applyGrip();
    return true;
}

void mvTyreVehicle::applyGrip() {
    float weight = 0;
    mvVector3 meanForce, meanTorque, forceHigh, forceLow, torqueHigh, torqueLow;
    forEachTyre([&](mvTyre& tyre) {
        // A tyre switched off is not updated: its last grip is no grip of now.
        if (!tyre.inContact || !tyre.isEnabled()) return;
        weight += tyre.slipWeight;
        // Weighting by slip lets the tyres with a larger slipWeight dominate the mean.
        const mvVector3 stop = tyre.stopForce * tyre.slipWeight;
        meanForce += stop;
        meanTorque += stop.cross(tyre.contactOffset);
        // Positive and negative parts are summed apart, so opposing grips widen the allowed range
        // instead of cancelling.
        forceHigh += positivePart(tyre.gripForce);
        forceLow += negativePart(tyre.gripForce);
        // Same operand order as the stop torque above; swapping only one would flip its sign
        // against the other.
        const mvVector3 gripTorque = tyre.gripForce.cross(tyre.contactOffset);
        torqueHigh += positivePart(gripTorque);
        torqueLow += negativePart(gripTorque);
    });
    // Divided rather than scaled by 1 / weight: a weight sum as small as a denormal would make
    // that reciprocal infinite and a zero component NaN; a quotient is at worst infinite and the
    // clamp below bounds it.
    if (weight > 0) {
        const mvVector3 w(weight, weight, weight);
        meanForce = meanForce / w;
        meanTorque = meanTorque / w;
    }
    // Stop forces of 100 and 400 on x with weights 1 and 3 average 325; grips of 300 and -200
    // allow -200 to 300, so 300 is added.
    force += clampBetween(meanForce, forceLow, forceHigh);
    torque += clampBetween(meanTorque, torqueLow, torqueHigh);
}

void mvTyreVehicle::writeState(uint8_t* out, int32_t* length, int32_t counter) {
    const int32_t count = tyreCount();
    if (count > STATE_ROOM - STATE_SIZE) return;
    int32_t at = 0;
    forEachTyre([&](mvTyre& tyre) {
        // The clamp matters because compression can pass 1, which would not fit a byte. 0.5 is
        // stored as 127 and reads back as about 0.498.
        out[at++] = uint8_t(clampValue(tyre.compression(), 0.0f, 1.0f) * 255);
    });
    *length += count;
    mvVehicle::writeState(out + count, length, counter);
}

void mvTyreVehicle::readState(const uint8_t* data, int32_t length, float interval) {
    const int32_t count = tyreCount();
    if (length < count) return;
    int32_t at = 0;
    forEachTyre([&](mvTyre& tyre) {
        // The byte is consumed even for a tyre without a ray, which keeps the following tyres
        // aligned.
        const uint8_t byte = data[at++];
        if (mvTyreRay* ray = tyre.ray()) ray->compression = float(byte) / 255;
    });
    mvVehicle::readState(data + count, length - count, interval);
}
