// Skinned normal-mapped specular material.
$vertex = "skin_tangent_v";
$fragment = "normal_spec_f";
$attributes = POSITION + NORMAL + TEXCOORD0 + TANGENT + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0 + TEXTURE1;
$parameters = BONEx8;
