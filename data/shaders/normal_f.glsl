// Normal-mapped fragment: colour map (unit 0), normal map (unit 1), no highlight. Follows
// lighting.glsl.

uniform sampler2D texture0;
uniform sampler2D texture1;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;

void main() {
    vec3 normal = mappedNormal(eyeNormal, eyeTangent, texture1, gl_TexCoord[0].st);
    gl_FragColor =
        lightFragment(eyePosition, normal, texture2D(texture0, gl_TexCoord[0].st), vec3(0.0));
}
