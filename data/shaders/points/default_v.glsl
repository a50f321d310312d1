// Point sprite vertex: the point's size (texture coordinate 0) times the GL point size, with the
// GL's distance attenuation, clamped to the GL's size range.
#version 120

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    float d = length(eye.xyz);
    float attenuation = gl_Point.distanceConstantAttenuation +
                        gl_Point.distanceLinearAttenuation * d +
                        gl_Point.distanceQuadraticAttenuation * d * d;
    float size = gl_Point.size * gl_MultiTexCoord0.x / sqrt(max(attenuation, 1e-6));
    gl_PointSize = clamp(size, gl_Point.sizeMin, gl_Point.sizeMax);
    gl_FrontColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
}
