// The sky dome and the sun's disc: texture 0 times the vertex colour, unlit, with linear fog as
// fixed-function drawing applies it, so the sky looks the same with GLSL on and off.
$vertex = "sky_v";
$fragment = "sky_f";
$attributes = POSITION + TEXCOORD0;
$textures = TEXTURE0;
$parameters = 0;
