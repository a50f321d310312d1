// The vector to cell conversion and the bounding-box operations outside the physics step.
#include "core/mvVector3.h"

#include "core/mvMathUtil.h"

// Goes through saturateToInt because a plain cast of an out-of-range float is undefined: (1.9,
// -1.9, 1e20) gives (1, -1, INT32_MAX).
mvIntVector3::mvIntVector3(const mvVector3& v)
    : x(saturateToInt(v.x)), y(saturateToInt(v.y)), z(saturateToInt(v.z)) {}

void mvBoundingBox::setZero() {
    min.setZero();
    max.setZero();
}

// Each axis is taken separately, so the order of the corners does not matter.
void mvBoundingBox::set(const mvVector3& a, const mvVector3& b, const mvVector3& c) {
    min = {minValue(minValue(a.x, b.x), c.x), minValue(minValue(a.y, b.y), c.y),
           minValue(minValue(a.z, b.z), c.z)};
    max = {maxValue(maxValue(a.x, b.x), c.x), maxValue(maxValue(a.y, b.y), c.y),
           maxValue(maxValue(a.z, b.z), c.z)};
}

// Adding a box fresh from setEmpty changes nothing, as its max of -1e32 raises no bound.
void mvBoundingBox::addBox(const mvBoundingBox& b) {
    if (b.max.x > max.x) max.x = b.max.x;
    if (b.max.y > max.y) max.y = b.max.y;
    if (b.max.z > max.z) max.z = b.max.z;
    if (b.min.x < min.x) min.x = b.min.x;
    if (b.min.y < min.y) min.y = b.min.y;
    if (b.min.z < min.z) min.z = b.min.z;
}

// Exact comparison, without tolerance.
bool mvBoundingBox::isPoint() const { return min.x == max.x && min.y == max.y && min.z == max.z; }
