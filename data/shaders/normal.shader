// Normal-mapped material: colour map on unit 0, normal map on unit 1.
$vertex = "tangent_v";
$fragment = ["lighting", "normal_f"];
$attributes = POSITION + NORMAL + TEXCOORD0 + TANGENT;
$textures = TEXTURE0 + TEXTURE1;
$parameters = 0;
