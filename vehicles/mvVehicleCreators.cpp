#include "vehicles/mvVehicleCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "vehicles/mvCar.h"
#include "vehicles/mvTyre.h"
#include "vehicles/mvVehicle.h"

void registerVehicleCreators() {
    setModuleCreator("new_vehicle", createModule<mvVehicle>);
    setModuleCreator("new_tyre", createModule<mvTyre>);
    setModuleCreator("new_car", createModule<mvCar>);
}
