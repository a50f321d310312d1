#pragma once

// Gives "new_physics", "new_physicObject" and "new_staticObject" their creators.
void registerPhysicsCreators();
