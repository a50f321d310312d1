// Skinned material: up to eight bones per skin group, colour map.
$vertex = "skin_v";
$fragment = ["lighting", "diffuse_f"];
$attributes = POSITION + NORMAL + TEXCOORD0 + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0;
$parameters = BONEx8;
