// The demo's lit material: colour map on unit 0, lit by a fixed key light from the upper left
// front (in eye space) over the material's ambient colour.
$vertex = "keylight_v";
$fragment = "keylight_f";
$attributes = POSITION + NORMAL + TEXCOORD0;
$textures = TEXTURE0;
$parameters = 0;
