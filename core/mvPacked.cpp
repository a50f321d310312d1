// Packing and unpacking of the 16-bit network forms.
#include "core/mvPacked.h"

#include "core/mvMathUtil.h"
#include "core/mvQuaternion.h"

namespace {

// A component of 1 packs to 32760, leaving seven steps before the clamp at 32767, so a component
// rounded slightly above 1 still packs without being cut.
constexpr float PACK_SCALE = 32760.0f;
// The float nearest 1/32760.
constexpr float UNPACK_SCALE = 3.0525032e-05f;

// Saturating to int32 first matters: a direct cast of NaN or a huge float to int16 would be
// undefined, whereas here NaN packs as 0.
int16_t packComponent(float scaled) {
    return static_cast<int16_t>(clampValue(saturateToInt(scaled), -32767, 32767));
}

} // namespace

mvPackedQuaternion::mvPackedQuaternion(const mvQuaternion& q)
    : x(packComponent(q.x * PACK_SCALE)), y(packComponent(q.y * PACK_SCALE)),
      z(packComponent(q.z * PACK_SCALE)), w(packComponent(q.w * PACK_SCALE)) {}

void mvPackedQuaternion::write(mvByteWriter& out) const {
    out.writeI16(x);
    out.writeI16(y);
    out.writeI16(z);
    out.writeI16(w);
}

// The record carries no field tags, so the order of reads must match write().
bool mvPackedQuaternion::read(mvByteReader& in) {
    in.readI16(x);
    in.readI16(y);
    in.readI16(z);
    in.readI16(w);
    return !in.failed();
}

// The result is not renormalised, and truncation when packing can leave its length slightly below
// 1.
mvQuaternion::mvQuaternion(const mvPackedQuaternion& packed)
    : x(packed.x * UNPACK_SCALE), y(packed.y * UNPACK_SCALE), z(packed.z * UNPACK_SCALE),
      w(packed.w * UNPACK_SCALE) {}

// With range 64, a component of 16 packs to 8190 and unpacks to about 16 again.
mvPackedVector3::mvPackedVector3(const mvVector3& v, float range) {
    const float inverseRange = 1 / range;
    x = packComponent(v.x * PACK_SCALE * inverseRange);
    y = packComponent(v.y * PACK_SCALE * inverseRange);
    z = packComponent(v.z * PACK_SCALE * inverseRange);
}

void mvPackedVector3::write(mvByteWriter& out) const {
    out.writeI16(x);
    out.writeI16(y);
    out.writeI16(z);
}

bool mvPackedVector3::read(mvByteReader& in) {
    in.readI16(x);
    in.readI16(y);
    in.readI16(z);
    return !in.failed();
}

mvVector3::mvVector3(const mvPackedVector3& packed, float range)
    : x(range * (packed.x * UNPACK_SCALE)), y(range * (packed.y * UNPACK_SCALE)),
      z(range * (packed.z * UNPACK_SCALE)) {}
