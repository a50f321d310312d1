// Projection arithmetic of the 3D pass.
#include "render/mvProjection.h"

#include <cmath>

mvMatrix perspectiveMatrix(float fovDegrees, float aspect, float nearPlane, float farPlane) {
    // The constant is pi / 180. A 90 degree view gives f = 1, and aspect 2 then makes m[0] 0.5.
    const double f = 1.0 / std::tan(fovDegrees * 0.017453292519943295 * 0.5);
    const double depth = double(nearPlane) - farPlane;
    mvMatrix m(false);
    m.m[0] = float(f / aspect);
    m.m[5] = float(f);
    // With near 1 and far 3, depth is -2, m[10] is -2 and m[14] is -3: z = -1 lands on -1 and z =
    // -3 on 1 after the divide. Equal planes would divide by zero.
    m.m[10] = float((double(farPlane) + nearPlane) / depth);
    m.m[11] = -1;
    m.m[14] = float(2.0 * farPlane * nearPlane / depth);
    return m;
}

mvMatrix lookAtMatrix(const mvVector3& eye, const mvVector3& center, const mvVector3& up) {
    // eye and center must differ, and up must not be parallel to the view direction, or the cross
    // product below has no direction.
    const mvVector3 forward = (center - eye).normalized();
    const mvVector3 side = forward.cross(up).normalized();
    // Already of unit length, as side and forward are perpendicular unit vectors.
    const mvVector3 upward = side.cross(forward);
    mvMatrix m;
    const mvVector3 columns[3] = {side, upward, -forward};
    for (int c = 0; c < 3; ++c) {
        m.m[c] = columns[c].x;
        m.m[4 + c] = columns[c].y;
        m.m[8 + c] = columns[c].z;
        // Moves the eye to the origin, measured along each camera axis.
        m.m[12 + c] = -columns[c].dot(eye);
    }
    return m;
}

mvMatrix screenMatrixFor(const mvMatrix& view, const mvMatrix& projection, float width, float height) {
    const float aspect = height / width;
    mvMatrix s;
    s.m[0] = 0.5f;
    // For 400 by 300, aspect is 0.75: clip y = 1 maps to 0 and y = -1 to 0.75. The offsets in
    // m[12] and m[13] are scaled by w, so they hold after the divide.
    s.m[5] = -0.5f * aspect;
    s.m[12] = 0.5f;
    s.m[13] = 0.5f * aspect;
    return view * projection * s;
}

float viewSlopeFor(float fovDegrees, float width, float height) {
    const float c = std::tan(float(fovDegrees * 0.017453292 * 0.5));
    const float horizontal = c * width / height;
    // At 90 degrees and 400 by 300, c is 1 and horizontal 4/3, so the slope is 5/3.
    return std::sqrt(c * c + horizontal * horizontal);
}
