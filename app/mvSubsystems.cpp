#include "app/mvSubsystems.h"

#include "gui/mvGuiCreators.h"
#include "items/mvItemFamilies.h"
#include "physics/mvPhysicsCreators.h"
#include "render/mvRenderCreators.h"
#include "scene/mvSceneCreators.h"

void registerSubsystems() {
    registerRenderCreators();
    registerSceneCreators();
    registerPhysicsCreators();
    registerItemFamilies();
    registerGuiCreators();
}
