// Skinned form of the specular shader: up to eight bones per skin group, the colour map
// on unit 0, lit per pixel with the material's specular colour.
$vertex = "skin_v";
$fragment = ["lighting", "specular_f"];
$attributes = POSITION + NORMAL + TEXCOORD0 + WEIGHTx8 + INDEXx0;
$textures = TEXTURE0;
$parameters = BONEx8;
