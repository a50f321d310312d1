/*
 * Pairs each creator name with the createModule instance of one vehicle class, so that the class
 * can be created by name.
 */
#include "vehicles/mvVehicleCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "vehicles/mvAirplane.h"
#include "vehicles/mvCar.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvPlayer.h"
#include "vehicles/mvPropeller.h"
#include "vehicles/mvRotatingObject.h"
#include "vehicles/mvTyre.h"
#include "vehicles/mvVehicle.h"
#include "vehicles/mvWeapon.h"

void registerVehicleCreators() {
    setModuleCreator("new_vehicle", createModule<mvVehicle>);
    setModuleCreator("new_tyre", createModule<mvTyre>);
    setModuleCreator("new_car", createModule<mvCar>);
    setModuleCreator("new_airplane", createModule<mvAirplane>);
    // Creator names don't always follow the class name: this one makes an mvEngine, and
    // new_physicPropeller an mvPropeller. Neither can be derived from the other, so a new class
    // needs its own entry here.
    setModuleCreator("new_physicEngine", createModule<mvEngine>);
    setModuleCreator("new_rocketEngine", createModule<mvRocketEngine>);
    setModuleCreator("new_physicPropeller", createModule<mvPropeller>);
    setModuleCreator("new_rotatingObject", createModule<mvRotatingObject>);
    setModuleCreator("new_player", createModule<mvPlayer>);
    setModuleCreator("new_weapon", createModule<mvWeapon>);
    setModuleCreator("new_bulletWeapon", createModule<mvBulletWeapon>);
}
