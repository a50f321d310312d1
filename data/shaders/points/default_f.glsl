// Point sprite fragment: the point's texture (unit 0) across the sprite, tinted by its colour.
#version 120

uniform sampler2D texture0;

void main() {
    gl_FragColor = gl_Color * texture2D(texture0, gl_PointCoord);
}
