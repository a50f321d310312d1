// Skinned normal-mapped material: normal map on unit 1.
$vertex = "skin_tangent_v";
$fragment = ["lighting", "normal_f"];
$attributes = POSITION + NORMAL + TEXCOORD0 + TANGENT + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0 + TEXTURE1;
$parameters = BONEx8;
