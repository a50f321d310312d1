#include "app/mvSubsystems.h"

#include "audio/mvAudioCreators.h"
#include "gui/mvGuiCreators.h"
#include "items/mvItemFamilies.h"
#include "render/mvRenderCreators.h"

void registerSubsystems() {
    registerRenderCreators();
    registerItemFamilies();
    registerGuiCreators();
    registerAudio();
}
