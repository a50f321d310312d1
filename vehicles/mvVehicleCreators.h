#pragma once

// Gives "new_vehicle" its creator.
void registerVehicleCreators();
