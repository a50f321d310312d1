// Lit fragment without a highlight: colour map (unit 0) lit by light 0. Follows lighting.glsl.

uniform sampler2D texture0;

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    gl_FragColor =
        lightFragment(eyePosition, eyeNormal, texture2D(texture0, gl_TexCoord[0].st), vec3(0.0));
}
