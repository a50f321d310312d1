// Specular fragment: colour map (unit 0) lit by light 0 with a highlight of the material's
// specular colour.
#version 110

uniform sampler2D texture0;

varying vec3 eyePosition;
varying vec3 eyeNormal;

// Light 0 as the fixed-function pipeline lights it (ambient, diffuse, emission, scene ambient),
// with a per-pixel Blinn-Phong highlight scaled by specularScale.
vec4 lightFragment(vec3 normal, vec4 base, vec3 specularScale) {
    vec3 n = normalize(normal);
    vec4 light = gl_LightSource[0].position;
    vec3 l = normalize(light.xyz - eyePosition * light.w);
    vec3 v = normalize(-eyePosition);
    float diffuse = max(dot(n, l), 0.0);
    float highlight = 0.0;
    if (diffuse > 0.0)
        highlight = pow(max(dot(n, normalize(l + v)), 0.0), max(gl_FrontMaterial.shininess, 1.0));
    vec4 lit = gl_FrontLightModelProduct.sceneColor + gl_FrontLightProduct[0].ambient +
               gl_FrontLightProduct[0].diffuse * diffuse;
    vec3 colour = lit.rgb * base.rgb + gl_FrontLightProduct[0].specular.rgb * specularScale * highlight;
    return vec4(colour, gl_FrontMaterial.diffuse.a * base.a);
}

void main() {
    gl_FragColor = lightFragment(eyeNormal, texture2D(texture0, gl_TexCoord[0].st), vec3(1.0));
}
