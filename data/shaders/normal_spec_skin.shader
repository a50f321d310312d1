// Skinned form of the normal-mapped specular shader: up to eight bones per skin group, the
// colour map on unit 0, the normal map on unit 1.
$vertex = "skin_tangent_v";
$fragment = ["lighting", "normal_specular_f"];
$attributes = POSITION + NORMAL + TEXCOORD0 + TANGENT + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0 + TEXTURE1;
$parameters = BONEx8;
