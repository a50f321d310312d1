// Sky fragment: texture 0 times the vertex colour, unlit, blended into the fog colour by the
// linear fog factor of gl_Fog (clamped to 0..1, alpha untouched). The video device moves the fog
// past every distance while its fog is off.
#version 110

uniform sampler2D texture0;

varying float fogDistance;

void main() {
    vec4 colour = gl_Color * texture2D(texture0, gl_TexCoord[0].st);
    float visibility = clamp((gl_Fog.end - fogDistance) * gl_Fog.scale, 0.0, 1.0);
    gl_FragColor = vec4(mix(gl_Fog.color.rgb, colour.rgb, visibility), colour.a);
}
