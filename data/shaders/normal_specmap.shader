// Normal- and specular-mapped material: colour, normal and specular maps on units 0, 1, 2.
$vertex = "tangent_v";
$fragment = ["lighting", "normal_specmap_f"];
$attributes = POSITION + NORMAL + TEXCOORD0 + TANGENT;
$textures = TEXTURE0 + TEXTURE1 + TEXTURE2;
$parameters = 0;
