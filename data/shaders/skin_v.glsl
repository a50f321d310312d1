// Skinned mesh vertex: blends up to eight bones of the skin group. The weights of group bones
// 0-3 arrive as the texture coordinates of unit 2, of bones 4-7 as those of unit 3. The bone
// matrices place the vertex in the world (they arrive untransposed, so bones[s] * v applies the
// engine's row-vector matrix); the modelview holds the camera only.
#version 110

uniform mat4 bones[8];

varying vec3 eyePosition;
varying vec3 eyeNormal;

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
    // The weights are summed as given: a vertex without weights lands at the origin, as it
    // does when the processor skins it.
    vec4 position = vec4(0.0);
    vec3 normal = vec3(0.0);
    for (int s = 0; s < 8; ++s) {
        position += weights[s] * (bones[s] * gl_Vertex);
        normal += weights[s] * (mat3(bones[s][0].xyz, bones[s][1].xyz, bones[s][2].xyz) * gl_Normal);
    }
    position.w = 1.0;

    vec4 eye = gl_ModelViewMatrix * position;
    eyePosition = eye.xyz;
    eyeNormal = gl_NormalMatrix * normal;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
}
