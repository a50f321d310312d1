// Skinned specular material, chosen for the material flag "specular" on skinned meshes.
$vertex = "skin_v";
$fragment = "specular_f";
$attributes = POSITION + NORMAL + TEXCOORD0 + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0;
$parameters = BONEx8;
