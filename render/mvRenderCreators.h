// Registers the renderer's "new_..." creators (window, viewport, cameras).
#pragma once

void registerRenderCreators();
