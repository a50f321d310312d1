// Specular fragment: colour map (unit 0) lit by light 0 with a highlight of the material's
// specular colour. Follows lighting.glsl.

uniform sampler2D texture0;

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    gl_FragColor =
        lightFragment(eyePosition, eyeNormal, texture2D(texture0, gl_TexCoord[0].st), vec3(1.0));
}
