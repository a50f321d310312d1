// Light 0 as the fixed-function pipeline lights a surface: the scene's ambient light and the
// material's emission, the light's ambient part, and its diffuse part by the light's angle, times
// the colour map; the opacity is the diffuse alpha times the map's. A sun below the horizon
// lights nothing but the ambient parts.
#version 110

uniform sampler2D texture0;

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    vec4 base = texture2D(texture0, gl_TexCoord[0].st);
    vec4 light = gl_LightSource[0].position;
    vec3 toLight = normalize(light.xyz - eyePosition * light.w);
    float lambert = max(dot(normalize(eyeNormal), toLight), 0.0);
    vec3 lit = gl_FrontLightModelProduct.sceneColor.rgb + gl_FrontLightProduct[0].ambient.rgb +
               gl_FrontLightProduct[0].diffuse.rgb * lambert;
    gl_FragColor = vec4(lit * base.rgb, gl_FrontMaterial.diffuse.a * base.a);
}
