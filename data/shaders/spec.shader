// Specular highlights without maps, for materials whose flags hold MATERIAL_SPECULAR alone:
// the colour map on unit 0, lit per pixel with the material's specular colour.
$vertex = "lit_v";
$fragment = ["lighting", "specular_f"];
$attributes = POSITION + NORMAL + TEXCOORD0;
$textures = TEXTURE0;
$parameters = 0;
