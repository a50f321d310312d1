// Normal-mapped specular material (MATERIAL_SPECULAR and MATERIAL_NORMAL_MAP, no specular
// map): colour map on unit 0, normal map on unit 1.
$vertex = "tangent_v";
$fragment = "normal_specular_f";
$attributes = POSITION + NORMAL + TEXCOORD0 + TANGENT;
$textures = TEXTURE0 + TEXTURE1;
$parameters = 0;
