// Eye-space normal and the texture coordinates for the key-light fragment shader.
#version 110

varying vec3 eyeNormal;

void main() {
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
