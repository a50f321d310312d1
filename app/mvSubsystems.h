// Start-up registration of every subsystem in the build: the "new_..." creators of the classes
// above the engine layer and the render-item families of the video device. Runs before the
// scripting module registers its builtins.
#pragma once

void registerSubsystems();
