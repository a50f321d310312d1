// Lighting shared by the built-in fragment shaders: descriptions list it before a shader's own
// fragment source, which then starts without a #version line.
#version 110

// Light 0 as the fixed-function pipeline lights it (ambient, diffuse, emission, scene ambient),
// with a per-pixel Blinn-Phong highlight scaled by specularScale, for an eye-space position.
vec4 lightFragment(vec3 position, vec3 normal, vec4 base, vec3 specularScale) {
    vec3 n = normalize(normal);
    vec4 light = gl_LightSource[0].position;
    vec3 l = normalize(light.xyz - position * light.w);
    vec3 v = normalize(-position);
    float diffuse = max(dot(n, l), 0.0);
    float highlight = 0.0;
    if (diffuse > 0.0)
        highlight = pow(max(dot(n, normalize(l + v)), 0.0), max(gl_FrontMaterial.shininess, 1.0));
    vec4 lit = gl_FrontLightModelProduct.sceneColor + gl_FrontLightProduct[0].ambient +
               gl_FrontLightProduct[0].diffuse * diffuse;
    vec3 colour = lit.rgb * base.rgb + gl_FrontLightProduct[0].specular.rgb * specularScale * highlight;
    return vec4(colour, gl_FrontMaterial.diffuse.a * base.a);
}

// The normal map holds tangent-space normals as colours; normal and tangent are the eye-space
// ones of the surface.
vec3 mappedNormal(vec3 normal, vec3 tangent, sampler2D normalMap, vec2 coordinates) {
    vec3 n = normalize(normal);
    vec3 t = tangent - n * dot(n, tangent);
    if (dot(t, t) < 1e-12) return n; // no tangent: the surface normal
    t = normalize(t);
    vec3 b = cross(n, t);
    vec3 texel = texture2D(normalMap, coordinates).rgb * 2.0 - 1.0;
    return mat3(t, b, n) * texel;
}
