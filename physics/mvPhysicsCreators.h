#pragma once

// Gives the physics classes their creation builtins and installs makePhysContainer.
void registerPhysicsCreators();
