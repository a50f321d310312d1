// Specular-mapped material: colour map on unit 0, specular map on unit 1.
$vertex = "lit_v";
$fragment = ["lighting", "specmap_f"];
$attributes = POSITION + NORMAL + TEXCOORD0;
$textures = TEXTURE0 + TEXTURE1;
$parameters = 0;
