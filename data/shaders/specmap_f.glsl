// Specular-mapped fragment: colour map (unit 0); the specular map (unit 1) scales the highlight.
// Follows lighting.glsl.

uniform sampler2D texture0;
uniform sampler2D texture1;

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    vec3 specular = texture2D(texture1, gl_TexCoord[0].st).rgb;
    gl_FragColor =
        lightFragment(eyePosition, eyeNormal, texture2D(texture0, gl_TexCoord[0].st), specular);
}
