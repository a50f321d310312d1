// Skinned, normal-mapped mesh vertex: as skin_v, and the tangent (texture coordinates of unit 1)
// is blended with the same bones.
#version 110

uniform mat4 bones[8];

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;

void main() {
    float weights[8];
    weights[0] = gl_MultiTexCoord2.x;
    weights[1] = gl_MultiTexCoord2.y;
    weights[2] = gl_MultiTexCoord2.z;
    weights[3] = gl_MultiTexCoord2.w;
    weights[4] = gl_MultiTexCoord3.x;
    weights[5] = gl_MultiTexCoord3.y;
    weights[6] = gl_MultiTexCoord3.z;
    weights[7] = gl_MultiTexCoord3.w;
    vec4 position = vec4(0.0);
    vec3 normal = vec3(0.0);
    vec3 tangent = vec3(0.0);
    for (int s = 0; s < 8; ++s) {
        mat3 rotation = mat3(bones[s][0].xyz, bones[s][1].xyz, bones[s][2].xyz);
        position += weights[s] * (bones[s] * gl_Vertex);
        normal += weights[s] * (rotation * gl_Normal);
        tangent += weights[s] * (rotation * gl_MultiTexCoord1.xyz);
    }
    position.w = 1.0;

    vec4 eye = gl_ModelViewMatrix * position;
    eyePosition = eye.xyz;
    eyeNormal = gl_NormalMatrix * normal;
    eyeTangent = gl_NormalMatrix * tangent;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
}
