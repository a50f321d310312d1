// The script builtins of the effects in this folder: "new_sky", "new_sun",
// "new_particleEmitter", "new_emittingParticleEmitter" and "colormap".
#pragma once

void registerEffectCreators();
