// Skinned normal- and specular-mapped material: maps on units 0, 1, 2.
$vertex = "skin_tangent_v";
$fragment = ["lighting", "normal_specmap_f"];
$attributes = POSITION + NORMAL + TEXCOORD0 + TANGENT + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0 + TEXTURE1 + TEXTURE2;
$parameters = BONEx8;
