// Packed 16-bit forms of quaternions and vectors: the network state's wire format. Components
// are scaled by 32760 and truncated toward zero; out-of-range inputs saturate at +-32767.
#pragma once

#include <cstdint>

#include "core/mvBinary.h"
#include "core/mvVector3.h"

class mvQuaternion;

// Wire record, 8 bytes: x, y, z, w as little-endian int16.
class mvPackedQuaternion {
public:
    int16_t x = 0, y = 0, z = 0, w = 0;

    constexpr mvPackedQuaternion() = default;
    // Expects a unit quaternion.
    explicit mvPackedQuaternion(const mvQuaternion& q);

    void write(mvByteWriter& out) const;
    // Fails (leaving zeros) when the reader runs out of bytes.
    bool read(mvByteReader& in);
};

// Wire record, 6 bytes: x, y, z as little-endian int16, scaled by a range both sides know.
class mvPackedVector3 {
public:
    int16_t x = 0, y = 0, z = 0;

    constexpr mvPackedVector3() = default;
    // range > 0; components are expected within [-range, range].
    mvPackedVector3(const mvVector3& v, float range);

    void write(mvByteWriter& out) const;
    bool read(mvByteReader& in);
};
