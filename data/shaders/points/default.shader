// Shaded point sprites: each point's size arrives as a one-component texture coordinate.
$vertex = "default_v";
$fragment = "default_f";
$attributes = POSITION + TEXCOORD0 + POINTSIZE;
$textures = TEXTURE0;
$parameters = 0;
