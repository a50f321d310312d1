#include "app/mvSubsystems.h"

#include "audio/mvAudioCreators.h"
#include "audio/mvSound.h"
#include "gui/mvGuiCreators.h"
#include "items/mvEffectCreators.h"
#include "items/mvItemFamilies.h"
#include "physics/mvPhysicsCreators.h"
#include "render/mvRenderCreators.h"
#include "scene/mvSceneCreators.h"
#include "vehicles/mvVehicleCreators.h"
#include "vehicles/mvWeapon.h"

void registerSubsystems() {
    registerRenderCreators();
    registerSceneCreators();
    registerPhysicsCreators();
    registerVehicleCreators();
    registerItemFamilies();
    registerEffectCreators();
    registerGuiCreators();
    registerAudio();
    // Bullet weapons play their shot sounds through the audio subsystem beside theirs.
    setShotSound({[](mvModule* module) { return dynamic_cast<mvSound*>(module) != nullptr; },
                  [](mvModule* sound) { static_cast<mvSound*>(sound)->play(true, false); }});
}
