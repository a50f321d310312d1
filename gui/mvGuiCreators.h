// Registers the GUI's "new_..." creators (control, desktop).
#pragma once

void registerGuiCreators();
