// Registers the render items of this folder with the video device's factory tables.
#pragma once

void registerItemFamilies();
