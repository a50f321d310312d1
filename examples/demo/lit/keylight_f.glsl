// A fixed key light: the material's ambient colour plus its diffuse colour by the light's angle,
// times the colour map; the opacity is the diffuse alpha times the map's.
#version 110

uniform sampler2D texture0;

varying vec3 eyeNormal;

const vec3 KEY = vec3(-0.45, 0.7, 0.55);

void main() {
    vec4 base = texture2D(texture0, gl_TexCoord[0].st);
    float lambert = max(dot(normalize(eyeNormal), normalize(KEY)), 0.0);
    vec3 lit = gl_FrontMaterial.ambient.rgb * 0.6 + gl_FrontMaterial.diffuse.rgb * lambert +
               gl_FrontMaterial.emission.rgb;
    gl_FragColor = vec4(lit * base.rgb, gl_FrontMaterial.diffuse.a * base.a);
}
