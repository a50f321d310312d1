// The body's network state: the 21 bytes it writes, the interpolation and extrapolation toward
// received states, the relative form's cell base, and the states it ignores.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/mvBinary.h"
#include "core/mvPacked.h"
#include "physicsTesting.h"
#include "support/mvMathTesting.h"

namespace {

class NetStateTest : public PhysicsTest {
protected:
    mvPhysObj* body(const mvVector3& p = {}) {
        auto* b = new mvPhysObj(&root);
        b->attachToOwner();
        b->setCollStyle(COLLSTYLE_ELLIPSOID);
        b->radius = 0.5f;
        b->setPosition(p);
        return b;
    }
    static std::vector<uint8_t> absoluteState(const mvVector3& p, const mvQuaternion& q = mvQuaternion()) {
        std::vector<uint8_t> bytes;
        mvByteWriter out(bytes);
        out.writeU8(2);
        mvPackedQuaternion(q).write(out);
        out.writeF32(p.x);
        out.writeF32(p.y);
        out.writeF32(p.z);
        return bytes;
    }
    static std::vector<uint8_t> relativeState(const mvVector3& p) {
        std::vector<uint8_t> bytes;
        mvByteWriter out(bytes);
        out.writeU8(0);
        mvPackedQuaternion(mvQuaternion()).write(out);
        mvPackedVector3(p, 128).write(out);
        return bytes;
    }
    static void read(mvPhysObj* b, const std::vector<uint8_t>& bytes, float interval = 0.1f) {
        b->readState(bytes.data(), int32_t(bytes.size()), interval);
    }
};

TEST_F(NetStateTest, WritesTheAbsoluteState) {
    mvPhysObj* b = body({1.5f, -2, 300.25f});
    b->setOrientation({0.5f, 0.5f, 0.5f, 0.5f});
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof out);
    int32_t length = 0;
    b->writeState(out, &length, 7);
    const uint8_t expected[21] = {2,    0xFC, 0x3F, 0xFC, 0x3F, 0xFC, 0x3F, 0xFC, 0x3F, 0, 0,
                                  0xC0, 0x3F, 0,    0,    0,    0xC0, 0,    0x20, 0x96, 0x43};
    EXPECT_EQ(length, 21);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 21), std::vector<uint8_t>(expected, expected + 21));
    EXPECT_EQ(out[21], 0xEE);
    // Through the network interface, the same bytes.
    mvNetObject* net = b;
    uint8_t again[21];
    length = 0;
    net->writeState(again, &length, 0);
    EXPECT_EQ(std::memcmp(again, expected, 21), 0);
}

TEST_F(NetStateTest, InterpolatesThenGoesOnAsTheBodyMoved) {
    mvPhysObj* sender = body({10, 20, -40});
    sender->setOrientation(mvQuaternion(0.5f, {0, 1, 0}));
    uint8_t bytes[21];
    int32_t length = 0;
    sender->writeState(bytes, &length, 0);

    mvPhysObj* receiver = body({2, 0, 0});
    receiver->readState(bytes, length, 0.1f);
    ASSERT_TRUE(receiver->netInterpolation);
    EXPECT_TRUE(vectorNear(receiver->velocity, mvVector3(80, 200, -400), 1e-3f));
    receiver->update(0.025f);
    receiver->update(0.025f);
    EXPECT_TRUE(vectorNear(receiver->position, mvVector3(6, 10, -20), 1e-4f));
    EXPECT_TRUE(sameRotation(receiver->orientation, mvQuaternion(0.25f, {0, 1, 0}), 1e-4f));
    // Past the first state nothing is known of the body's motion: the mirror waits there,
    // however late the next state is.
    for (int i = 0; i < 10; ++i) receiver->update(0.025f);
    EXPECT_TRUE(vectorNear(receiver->position, mvVector3(10, 20, -40), 1e-3f));
    EXPECT_TRUE(sameRotation(receiver->orientation, mvQuaternion(0.5f, {0, 1, 0}), 1e-4f));
    EXPECT_TRUE(vectorNear(receiver->netCellBase, mvVector3(0, 0, -128), 0));

    // The body moved 2 along x and turned 0.5 in 0.1 s: past this state the mirror goes on so
    // for two intervals more, and then waits.
    sender->setPosition({12, 20, -40});
    sender->setOrientation(mvQuaternion(1.0f, {0, 1, 0}));
    length = 0;
    sender->writeState(bytes, &length, 0);
    receiver->readState(bytes, length, 0.1f);
    for (int i = 0; i < 4; ++i) receiver->update(0.025f);
    EXPECT_TRUE(vectorNear(receiver->position, mvVector3(12, 20, -40), 1e-3f));
    for (int i = 0; i < 12; ++i) receiver->update(0.025f);
    EXPECT_TRUE(vectorNear(receiver->position, mvVector3(16, 20, -40), 1e-3f));
    EXPECT_EQ(receiver->netInterpolation->progress, 3.0f);
    EXPECT_TRUE(sameRotation(receiver->orientation, mvQuaternion(2.0f, {0, 1, 0}), 1e-3f));
}

TEST_F(NetStateTest, RelativeStateMovesTheCellBase) {
    mvPhysObj* b = body();
    read(b, absoluteState({10, 10, 10}));
    EXPECT_TRUE(vectorNear(b->netCellBase, mvVector3(0, 0, 0), 0));
    // 100 lies 90 above the target 10: the base goes down a cell, the point to -28.
    read(b, relativeState({100, 10, 20}));
    EXPECT_TRUE(vectorNear(b->netInterpolation->toPosition, mvVector3(-28, 10, 20), 1e-2f));
    EXPECT_TRUE(vectorNear(b->netCellBase, mvVector3(-128, 0, 0), 0));
    // On x, -100 + -128 lies 200 below -28: the base goes up again; on y 100 lies 90 above 10.
    read(b, relativeState({-100, 100, 0}));
    EXPECT_TRUE(vectorNear(b->netInterpolation->toPosition, mvVector3(-100, -28, 0), 1e-2f));
    EXPECT_TRUE(vectorNear(b->netCellBase, mvVector3(0, -128, 0), 0));
}

TEST_F(NetStateTest, ShortAndHostileStates) {
    mvPhysObj* b = body({1, 2, 3});
    std::vector<uint8_t> state = absoluteState({50, 0, 0});
    b->readState(state.data(), 14, 0.1f);
    EXPECT_FALSE(b->netInterpolation) << "under 15 bytes: no record";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float interval : {0.0f, -0.1f, nan, inf, 1e-45f}) read(b, state, interval);
    read(b, absoluteState({nan, 0, 0}));
    read(b, absoluteState({0, inf, 0}));
    read(b, absoluteState({3e38f, 0, 0}));
    read(b, absoluteState({0, 0, -2e9f}));
    read(b, absoluteState({1e8f, 0, 0}), 0.01f);  // a velocity of 1e10
    EXPECT_FALSE(b->netInterpolation) << "non-finite states and intervals are ignored";

    read(b, state);
    b->update(0.05f);
    const mvVector3 velocity = b->velocity;
    const mvVector3 halfway = b->position;
    // 15 to 20 absolute bytes only restart: from here toward the same target.
    b->readState(state.data(), 20, 0.2f);
    EXPECT_TRUE(vectorNear(b->netInterpolation->fromPosition, halfway, 0));
    EXPECT_TRUE(vectorNear(b->netInterpolation->toPosition, mvVector3(50, 0, 0), 0));
    EXPECT_EQ(b->netInterpolation->progress, 0.0f);
    EXPECT_EQ(b->netInterpolation->rate, 5.0f);
    EXPECT_TRUE(vectorNear(b->velocity, velocity, 0));
}

TEST_F(NetStateTest, SetPositionMovesANetworkDrivenBodyAtOnce) {
    mvPhysObj* b = body();
    read(b, absoluteState({50, 0, 0}));
    b->setPosition({-5, 1, 1});
    b->setOrientation(mvQuaternion(1.0f, {1, 0, 0}));
    b->update(0.05f);
    EXPECT_TRUE(vectorNear(b->position, mvVector3(-5, 1, 1), 0));
    EXPECT_TRUE(sameRotation(b->orientation, mvQuaternion(1.0f, {1, 0, 0}), 1e-5f));
}

// A body at rest moved 50 m twice in a row, then turned half a turn twice in a row: past the
// last state the mirror goes on only as fast as a body could have sped up (10 m/s and a turn a
// second, per second, over each 0.1 s step), never with the jump.
TEST_F(NetStateTest, JumpsInARowSetNoSpeed) {
    mvPhysObj* b = body();
    read(b, absoluteState({0, 0, 0}));
    read(b, absoluteState({0, 0, 0}));
    read(b, absoluteState({50, 0, 0}));
    read(b, absoluteState({100, 0, 0}));
    // Two intervals past the target at 2 m/s.
    for (int i = 0; i < 16; ++i) b->update(0.025f);
    EXPECT_EQ(b->netInterpolation->progress, 3.0f);
    EXPECT_TRUE(vectorNear(b->position, mvVector3(100.4f, 0, 0), 1e-3f));

    const float tau = 6.2831853f;
    read(b, absoluteState({100, 0, 0}));
    read(b, absoluteState({100, 0, 0}, mvQuaternion(tau / 4, {0, 1, 0})));
    read(b, absoluteState({100, 0, 0}, mvQuaternion(tau / 2, {0, 1, 0})));
    for (int i = 0; i < 16; ++i) b->update(0.025f);
    EXPECT_TRUE(vectorNear(b->position, mvVector3(100, 0, 0), 1e-3f));
    // A fifth of a turn a second (grown over the two steps), for 0.2 s.
    EXPECT_TRUE(sameRotation(b->orientation, mvQuaternion(tau / 2 + 0.04f * tau, {0, 1, 0}), 1e-3f));
}

} // namespace
