// Specular highlights over a normal map, for materials with MATERIAL_SPECULAR and
// MATERIAL_NORMAL_MAP but no specular map: the colour map on unit 0, the normal map on unit 1.
$vertex = "tangent_v";
$fragment = ["lighting", "normal_specular_f"];
$attributes = POSITION + NORMAL + TEXCOORD0 + TANGENT;
$textures = TEXTURE0 + TEXTURE1;
$parameters = 0;
