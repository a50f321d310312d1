// A bullet drawn under GL: its transparent quads light the pixels across its flight.
#include "core/mvConstants.h"
#include "items/itemsTesting.h"
#include "physics/mvPhysics.h"
#include "vehicles/mvBullet.h"
#include "vehicles/mvWeapon.h"

namespace {

class BulletDrawing : public ItemsTest {};

TEST_F(BulletDrawing, TheQuadsChangeThePixelsAcrossTheFlight) {
    writeTexture("bullet.dds", WHITE);
    buildTree(false);
    if (IsSkipped()) return;
    addCamera();
    // The world under the window, as a script builds it, so its bullets have the video device.
    auto* world = new mvPhysics(windowModule);
    world->attachToOwner();
    world->setVisible(true);
    viewport->setModule(world);
    auto* weapon = new mvBulletWeapon(world);
    weapon->attachToOwner();
    weapon->bulletTexture = "bullet.dds";
    weapon->trackTexture = "bullet.dds";
    drawFrame();
    EXPECT_EQ(0, litPixels(0, 0, ITEMS_WIDTH, ITEMS_HEIGHT));
    // Flying to the right 20 units ahead, its tail 10 units behind it.
    auto* bullet = new mvBullet(world, weapon);
    bullet->attachToOwner();
    bullet->setVisible(true);
    bullet->headPosition = {5, 0, -20};
    bullet->tailPosition = {-5, 0, -20};
    bullet->headVelocity = {1500, 0, 0};
    bullet->setMatrix(mvMatrix(bullet->headPosition));
    drawFrame();
    // The bullet quad reaches 7.5 units behind the head: over the centre of the view.
    EXPECT_GT(litPixels(ITEMS_WIDTH / 2 - 2, ITEMS_HEIGHT / 2 - 2, ITEMS_WIDTH / 2 + 2, ITEMS_HEIGHT / 2 + 2), 0);
    EXPECT_EQ(0, litPixels(0, 0, ITEMS_WIDTH, 20));  // a thin streak, nothing at the top
}

} // namespace
