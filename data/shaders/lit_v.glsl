// Lit mesh vertex: eye-space position and normal for per-pixel lighting from light 0.
#version 110

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    eyePosition = (gl_ModelViewMatrix * gl_Vertex).xyz;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
