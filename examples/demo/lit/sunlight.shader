// The demo's lit material: colour map on unit 0, lit by the scene's light 0 (the sun, which
// follows its clock) over the material's ambient colour and the scene's ambient light.
$vertex = "sunlight_v";
$fragment = "sunlight_f";
$attributes = POSITION + NORMAL + TEXCOORD0;
$textures = TEXTURE0;
$parameters = 0;
