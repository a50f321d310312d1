#pragma once

// Gives the "new_..." builtins of the vehicle classes their creators.
void registerVehicleCreators();
