// Specular material (MATERIAL_SPECULAR, no maps): colour map on unit 0, highlight of the
// material's specular colour.
$vertex = "lit_v";
$fragment = "specular_f";
$attributes = POSITION + NORMAL + TEXCOORD0;
$textures = TEXTURE0;
$parameters = 0;
