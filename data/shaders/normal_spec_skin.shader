// Skinned normal-mapped specular material, chosen for the material flags "specular" and
// "normal map" on skinned meshes.
$vertex = "skin_tangent_v";
$fragment = "normal_specular_f";
$attributes = POSITION + NORMAL + TEXCOORD0 + TANGENT + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0 + TEXTURE1;
$parameters = BONEx8;
