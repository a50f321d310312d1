// Skinned specular material.
$vertex = "skin_v";
$fragment = "spec_f";
$attributes = POSITION + NORMAL + TEXCOORD0 + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0;
$parameters = BONEx8;
