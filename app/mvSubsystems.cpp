/*
 * Calls each subsystem's registration function once, in a fixed sequence. The program entry needs
 * just this one call, made before it builds the program, so the creators exist by the time the
 * start script runs.
 */
#include "app/mvSubsystems.h"

#include "audio/mvAudioCreators.h"
#include "gui/mvGuiCreators.h"
#include "items/mvEffectCreators.h"
#include "items/mvItemFamilies.h"
#include "net/mvNetCreators.h"
#include "net/mvReplayCreators.h"
#include "physics/mvPhysicsCreators.h"
#include "render/mvRenderCreators.h"
#include "scene/mvSceneCreators.h"
#include "vehicles/mvVehicleCreators.h"

void registerSubsystems() {
    registerRenderCreators();
    registerSceneCreators();
    registerPhysicsCreators();
    registerVehicleCreators();
    registerItemFamilies();
    registerEffectCreators();
    registerGuiCreators();
    registerAudio();
    registerNetCreators();
    registerReplayCreators();
}
