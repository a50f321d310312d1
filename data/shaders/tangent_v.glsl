// Normal-mapped mesh vertex: the tangent arrives as the texture coordinates of unit 1; passes an
// eye-space tangent frame for per-pixel lighting from light 0.
#version 110

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;

void main() {
    eyePosition = (gl_ModelViewMatrix * gl_Vertex).xyz;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    eyeTangent = gl_NormalMatrix * gl_MultiTexCoord1.xyz;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
