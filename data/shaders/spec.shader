// Specular material: colour map, highlight of the specular colour.
$vertex = "lit_v";
$fragment = "spec_f";
$attributes = POSITION + NORMAL + TEXCOORD0;
$textures = TEXTURE0;
$parameters = 0;
