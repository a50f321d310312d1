// Registers the scene's "new_..." creators (objects).
#pragma once

void registerSceneCreators();
