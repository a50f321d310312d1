#include "vehicles/mvVehicleCreators.h"

#include "engine/mvCreationBuiltins.h"
#include "vehicles/mvVehicle.h"

void registerVehicleCreators() { setModuleCreator("new_vehicle", createModule<mvVehicle>); }
