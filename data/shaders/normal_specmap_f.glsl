// Normal- and specular-mapped fragment: colour map (unit 0), normal map (unit 1); the specular map
// (unit 2) scales the highlight. Follows lighting.glsl.

uniform sampler2D texture0;
uniform sampler2D texture1;
uniform sampler2D texture2;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;

void main() {
    vec3 specular = texture2D(texture2, gl_TexCoord[0].st).rgb;
    vec3 normal = mappedNormal(eyeNormal, eyeTangent, texture1, gl_TexCoord[0].st);
    gl_FragColor =
        lightFragment(eyePosition, normal, texture2D(texture0, gl_TexCoord[0].st), specular);
}
