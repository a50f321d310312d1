// A body's network state: what a server writes of it, and how a copy follows what it reads.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/mvBinary.h"
#include "core/mvMathUtil.h"
#include "core/mvPacked.h"
#include "physics/mvPhysObj.h"

namespace {

constexpr float NET_CELL = 128;
constexpr float MAX_NET_PROGRESS = 3;

// Received positions and velocities beyond this are refused: the contact tests square
// distances, which must stay finite (and the float grid is 64 units coarse out there anyway).
constexpr float NET_LIMIT = 1e9f;

// Every component within the limit (NaN is not).
bool withinNetLimit(const mvVector3& v) {
    return std::fabs(v.x) <= NET_LIMIT && std::fabs(v.y) <= NET_LIMIT && std::fabs(v.z) <= NET_LIMIT;
}

// Moves the cell base by a cell on each axis where the decoded point c lies more than half a
// cell away from the previous target.
void followCell(float c, float previous, float& base) {
    if (c - previous > NET_CELL / 2) base -= NET_CELL;
    if (previous - c > NET_CELL / 2) base += NET_CELL;
}

// How fast the speed and the turning speed that a mirror goes on with past a state may grow, per
// second of the steps between states: about what a vehicle gains. A body that gains more is
// followed a little behind, never past.
constexpr float MAX_SPEED_GAIN = 10;
constexpr float MAX_TURN_GAIN = 6.2831853f;

// The speed a mirror may go on with after a step of the given speed: the speed allowed after the
// step before (negative: none before, the step is taken as it comes), grown by at most gain, and
// never more than the step's own. So a jump (a respawn, an id bound to another body), however
// many come in a row, is no speed: the allowed speed grows only as a body could speed up.
float allowedAfter(float allowedBefore, float speed, float gain) {
    return allowedBefore < 0 ? speed : std::min(speed, allowedBefore + gain);
}

// The share of a step that a mirror goes on with at the allowed speed.
float keptShare(float allowed, float speed) { return speed > allowed ? allowed / speed : 1.0f; }

// The angle between two orientations, whether or not they are normalised.
float turnBetween(const mvQuaternion& a, const mvQuaternion& b) {
    const float d = std::fabs(a.normalized().dot(b.normalized()));
    return 2 * std::acos(std::min(d, 1.0f));
}

} // namespace

void mvPhysObj::followNetState(float dt) {
    mvNetInterpolation& net = *netInterpolation;
    net.progress = clampValue(net.progress + dt * net.rate, 0.0f, MAX_NET_PROGRESS);
    predictPose(dt);
    const float p = net.progress;
    if (p <= 1) {
        position = net.fromPosition.lerp(net.toPosition, p);
        orientation = net.fromOrientation.slerp(net.toOrientation, p);
    } else {
        position = net.previousPosition.lerp(net.toPosition, p);
        orientation = net.previousOrientation.slerp(net.toOrientation, p);
    }
    gridBox = predictedBox;
}

void mvPhysObj::writeState(uint8_t* out, int32_t* length, int32_t) {
    std::vector<uint8_t> bytes;
    bytes.reserve(STATE_SIZE);
    mvByteWriter writer(bytes);
    writer.writeU8(ABSOLUTE_STATE);
    mvPackedQuaternion(orientation).write(writer);
    writer.writeF32(position.x);
    writer.writeF32(position.y);
    writer.writeF32(position.z);
    std::copy(bytes.begin(), bytes.end(), out);
    *length += STATE_SIZE;
}

void mvPhysObj::readState(const uint8_t* data, int32_t length, float interval) {
    if (!data || length < MIN_STATE_SIZE || !(interval > 0) || !std::isfinite(interval)) return;
    const float rate = 1 / interval;
    if (!std::isfinite(rate) || !withinNetLimit(position)) return;
    mvByteReader in({data, size_t(length)});
    uint8_t kind = 0;
    in.readU8(kind);
    mvPackedQuaternion packedOrientation;
    packedOrientation.read(in);
    const bool absolute = kind & ABSOLUTE_STATE;
    const bool restartOnly = absolute && length < STATE_SIZE;

    const mvVector3 previous = netInterpolation ? netInterpolation->toPosition : mvVector3();
    mvVector3 target = previous;
    mvVector3 cellBase = netCellBase;
    if (absolute && !restartOnly) {
        float x = 0, y = 0, z = 0;
        in.readF32(x);
        in.readF32(y);
        in.readF32(z);
        target = {x, y, z};
        cellBase = {std::floor(x / NET_CELL) * NET_CELL, std::floor(y / NET_CELL) * NET_CELL,
                    std::floor(z / NET_CELL) * NET_CELL};
    } else if (!absolute) {
        mvPackedVector3 packedPosition;
        packedPosition.read(in);
        const mvVector3 p(packedPosition, NET_CELL);
        const mvVector3 c = p + cellBase;
        followCell(c.x, previous.x, cellBase.x);
        followCell(c.y, previous.y, cellBase.y);
        followCell(c.z, previous.z, cellBase.z);
        target = p + cellBase;
    }
    const mvVector3 newVelocity = (target - position) * rate;
    if (!withinNetLimit(target) || !withinNetLimit(newVelocity)) return;

    const bool first = !netInterpolation;
    if (first) netInterpolation = std::make_unique<mvNetInterpolation>();
    mvNetInterpolation& net = *netInterpolation;
    net.fromPosition = position;
    net.fromOrientation = orientation;
    net.rate = rate;
    net.progress = 0;
    if (restartOnly) return;
    const mvQuaternion targetOrientation(packedOrientation);
    // The first state tells nothing of how the body moves: past it the body stays. Past a later
    // one it goes on along its last step, no faster than allowed.
    if (first) {
        net.previousPosition = target;
        net.previousOrientation = targetOrientation;
    } else {
        const float speed = (target - net.toPosition).length() * rate;
        const float turn = turnBetween(net.toOrientation, targetOrientation) * rate;
        net.stepSpeed = allowedAfter(net.stepSpeed, speed, MAX_SPEED_GAIN * interval);
        net.turnSpeed = allowedAfter(net.turnSpeed, turn, MAX_TURN_GAIN * interval);
        net.previousPosition = target + (net.toPosition - target) * keptShare(net.stepSpeed, speed);
        net.previousOrientation = targetOrientation.slerp(net.toOrientation, keptShare(net.turnSpeed, turn));
    }
    net.toPosition = target;
    net.toOrientation = targetOrientation;
    netCellBase = cellBase;
    velocity = newVelocity;
}
