#include "vehicles/mvVehicleCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "vehicles/mvPlayer.h"
#include "vehicles/mvVehicle.h"
#include "vehicles/mvWeapon.h"

void registerVehicleCreators() {
    setModuleCreator("new_vehicle", createModule<mvVehicle>);
    setModuleCreator("new_player", createModule<mvPlayer>);
    setModuleCreator("new_weapon", createModule<mvWeapon>);
    setModuleCreator("new_bulletWeapon", createModule<mvBulletWeapon>);
}
