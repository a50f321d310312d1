// Eye-space position and normal and the texture coordinates for the sun-light fragment shader.
#version 110

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    eyePosition = (gl_ModelViewMatrix * gl_Vertex).xyz;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
