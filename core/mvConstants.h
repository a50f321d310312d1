// Named constants every engine source uses: standard vectors, the identity quaternion, the
// named colours and the edge and face tables of a box (corners numbered by
// mvBoundingBox::corner: bit 0 max z, bit 1 max x, bit 2 max y).
#pragma once

#include <cstdint>
#include <limits>

#include "core/mvColor.h"
#include "core/mvQuaternion.h"
#include "core/mvVector3.h"

inline constexpr mvVector3 VECTOR_ZERO(0, 0, 0);
inline constexpr mvVector3 VECTOR_ONE(1, 1, 1);
// The smallest positive normal float and the largest float.
inline constexpr mvVector3 VECTOR_MIN(std::numeric_limits<float>::min(), std::numeric_limits<float>::min(),
                                      std::numeric_limits<float>::min());
inline constexpr mvVector3 VECTOR_MAX(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                      std::numeric_limits<float>::max());
inline constexpr mvVector3 VECTOR_X(1, 0, 0);
inline constexpr mvVector3 VECTOR_Y(0, 1, 0);
inline constexpr mvVector3 VECTOR_Z(0, 0, 1);
inline constexpr mvVector3 VECTOR_NEG_X(-1, 0, 0);
inline constexpr mvVector3 VECTOR_NEG_Y(0, -1, 0);
inline constexpr mvVector3 VECTOR_NEG_Z(0, 0, -1);

inline constexpr mvQuaternion QUATERNION_IDENTITY(0, 0, 0, 1);

inline constexpr mvColor BLANK(0, 0, 0, 0);
inline constexpr mvColor BLACK(0, 0, 0, 255);
inline constexpr mvColor WHITE(255, 255, 255, 255);
inline constexpr mvColor MAROON(128, 0, 0, 255);
inline constexpr mvColor GREEN(0, 128, 0, 255);
inline constexpr mvColor NAVY(0, 0, 128, 255);
inline constexpr mvColor OLIVE(128, 128, 0, 255);
inline constexpr mvColor PURPLE(128, 0, 128, 255);
inline constexpr mvColor TEAL(0, 128, 128, 255);
inline constexpr mvColor RED(255, 0, 0, 255);
inline constexpr mvColor LIME(0, 255, 0, 255);
inline constexpr mvColor BLUE(0, 0, 255, 255);
inline constexpr mvColor YELLOW(255, 255, 0, 255);
inline constexpr mvColor FUCHSIA(255, 0, 255, 255);
inline constexpr mvColor AQUA(0, 255, 255, 255);
inline constexpr mvColor GRAY(128, 128, 128, 255);
inline constexpr mvColor SILVER(192, 192, 192, 255);
inline constexpr mvColor BROWN(128, 64, 0, 255);
inline constexpr mvColor ORANGE(255, 128, 0, 255);

// The twelve edges as corner pairs.
inline constexpr int32_t BOX_EDGES[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {0, 2},
                                             {1, 3}, {2, 3}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};

// The six faces as (corner, neighbour, neighbour): the parallelogram spanned from the corner by
// the edges to its two neighbours. The first three meet at corner 0, the last three at corner 7.
inline constexpr int32_t BOX_FACES[6][3] = {{0, 1, 2}, {0, 2, 4}, {0, 4, 1},
                                            {7, 5, 6}, {7, 3, 5}, {7, 6, 3}};
