#include "app/mvSubsystems.h"

#include "gui/mvGuiCreators.h"
#include "items/mvEffectCreators.h"
#include "items/mvItemFamilies.h"
#include "render/mvRenderCreators.h"

void registerSubsystems() {
    registerRenderCreators();
    registerItemFamilies();
    registerEffectCreators();
    registerGuiCreators();
}
