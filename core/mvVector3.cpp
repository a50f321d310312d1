// Vector and bounding-box operations that need more than one line.
#include "core/mvVector3.h"

#include <cmath>

#include "core/mvMathUtil.h"

namespace {

double lengthOf(const mvVector3& v) {
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

mvVector3 scaledBy(const mvVector3& v, double factor) {
    return {float(v.x * factor), float(v.y * factor), float(v.z * factor)};
}

} // namespace

float mvVector3::length() const { return float(lengthOf(*this)); }

mvVector3 mvVector3::normalized() const {
    const double length = lengthOf(*this);
    return length > 0 ? scaledBy(*this, 1 / length) : mvVector3();
}

mvVector3 mvVector3::withLength(float newLength) const {
    const double length = lengthOf(*this);
    return length > 0 ? scaledBy(*this, newLength / length) : mvVector3();
}

mvVector3 mvVector3::clampedLength(float maxLength) const {
    const double length = lengthOf(*this);
    if (length <= maxLength || length == 0) return *this;
    return scaledBy(*this, maxLength / length);
}

mvIntVector3::mvIntVector3(const mvVector3& v)
    : x(saturateToInt(v.x)), y(saturateToInt(v.y)), z(saturateToInt(v.z)) {}

void mvBoundingBox::setZero() {
    min.setZero();
    max.setZero();
}

mvBoundingBox& mvBoundingBox::setEmpty() {
    min = {1e32f, 1e32f, 1e32f};
    max = {-1e32f, -1e32f, -1e32f};
    return *this;
}

void mvBoundingBox::set(const mvVector3& a, const mvVector3& b, const mvVector3& c) {
    min = {minValue(minValue(a.x, b.x), c.x), minValue(minValue(a.y, b.y), c.y),
           minValue(minValue(a.z, b.z), c.z)};
    max = {maxValue(maxValue(a.x, b.x), c.x), maxValue(maxValue(a.y, b.y), c.y),
           maxValue(maxValue(a.z, b.z), c.z)};
}

void mvBoundingBox::addPoint(const mvVector3& p) {
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
}

void mvBoundingBox::addBox(const mvBoundingBox& b) {
    if (b.max.x > max.x) max.x = b.max.x;
    if (b.max.y > max.y) max.y = b.max.y;
    if (b.max.z > max.z) max.z = b.max.z;
    if (b.min.x < min.x) min.x = b.min.x;
    if (b.min.y < min.y) min.y = b.min.y;
    if (b.min.z < min.z) min.z = b.min.z;
}

bool mvBoundingBox::isPoint() const { return min.x == max.x && min.y == max.y && min.z == max.z; }

bool mvBoundingBox::contains(const mvVector3& p) const {
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z &&
           p.z <= max.z;
}

bool mvBoundingBox::intersects(const mvBoundingBox& b) const {
    return min.x <= b.max.x && b.min.x <= max.x && min.y <= b.max.y && b.min.y <= max.y &&
           min.z <= b.max.z && b.min.z <= max.z;
}

mvVector3 mvBoundingBox::corner(int32_t index) const {
    return {(index & 2) ? max.x : min.x, (index & 4) ? max.y : min.y, (index & 1) ? max.z : min.z};
}
