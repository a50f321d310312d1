// Skinned specular material (MATERIAL_SPECULAR, no maps): colour map on unit 0, highlight of
// the material's specular colour.
$vertex = "skin_v";
$fragment = "specular_f";
$attributes = POSITION + NORMAL + TEXCOORD0 + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0;
$parameters = BONEx8;
