// makePhysContainer: the body made around an object, its inertia box, and values that name no
// object.
#include <gtest/gtest.h>

#include "physics/mvPhysContainer.h"
#include "physicsTesting.h"
#include "support/mvMathTesting.h"

namespace {

TEST_F(PhysicsTest, PhysContainerWrapsAnObjectWhereItIs) {
    mvPhysics* world = makeWorld();
    auto* object = new mvObject(world);
    object->attachToOwner();
    // A 2-unit box whose mesh box is off its origin by (1, 0, 0), at x 100, turned about y.
    object->meshBounds = {{0, -1, -1}, {2, 1, 1}};
    object->setPosition({100, 0, 0});
    const mvQuaternion turn(0.5f, {0, 1, 0});
    object->setOrientation(turn);
    object->bounds = {{99, -1, -1}, {101, 1, 1}};
    object->radius = 1.8f;

    auto* body = dynamic_cast<mvPhysObj*>(makePhysContainer(object));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->owner(), world);
    EXPECT_EQ(object->owner(), body);
    EXPECT_TRUE(vectorNear(body->position, mvVector3(100, 0, 0) + turn.rotate({1, 0, 0})));
    EXPECT_TRUE(vectorNear(body->integratedPosition, body->position, 0));
    EXPECT_TRUE(sameRotation(body->orientation, turn));
    EXPECT_TRUE(vectorNear(object->position, {-1, 0, 0}, 0));
    EXPECT_TRUE(sameRotation(object->orientation, mvQuaternion()));
    // The inertia box is the object's own, not a box from the origin to x 101.
    EXPECT_TRUE(vectorNear(body->bounds.size(), {2, 2, 2}, 0));
    body->setMass(1);
    EXPECT_NEAR(body->inertia.x, 8.0f / 12, 1e-6f);
    EXPECT_NEAR(body->inertia.y, 8.0f / 12, 1e-6f);
}

TEST_F(PhysicsTest, PhysContainerOfWhatIsNoObjectMakesNothing) {
    mvPhysics* world = makeWorld();
    const size_t children = world->children().size();
    EXPECT_EQ(makePhysContainer(nullptr), nullptr);
    EXPECT_EQ(makePhysContainer(world), nullptr);
    EXPECT_EQ(world->children().size(), children);
}

} // namespace
