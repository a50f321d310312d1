// Sky vertex: the colour and texture coordinates passed on, and the eye-plane distance that
// fixed-function fog measures.
#version 110

varying float fogDistance;

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    fogDistance = abs(eye.z);
    gl_FrontColor = gl_Color;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = gl_ProjectionMatrix * eye;
}
