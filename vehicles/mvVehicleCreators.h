#pragma once

// Gives "new_vehicle", "new_tyre" and "new_car" their creators.
void registerVehicleCreators();
