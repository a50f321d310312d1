// Skinned specular-mapped material: specular map on unit 1.
$vertex = "skin_v";
$fragment = ["lighting", "specmap_f"];
$attributes = POSITION + NORMAL + TEXCOORD0 + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0 + TEXTURE1;
$parameters = BONEx8;
