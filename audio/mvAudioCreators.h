// Registers the audio subsystem: the "new_sound", "new_music" and "new_listener" creators, the
// builtin "enable_sounds", and the audio device's shutdown after the module tree.
#pragma once

void registerAudio();
