// Little-endian field encoding and the bounds-checked byte reader.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/mvBinary.h"

namespace {

// Writes fields through a byte writer into a vector and reads them back in the same order, then
// drives the reader past its end. The writer appends to the caller's vector, and the reader walks
// a cursor over bytes it is given. A failed read latches, so callers can chain reads and check
// once.
TEST(Binary, WriterEncodesLittleEndian) {
    std::vector<uint8_t> bytes;
    mvByteWriter out(bytes);
    out.writeU8(0xAB);
    out.writeI16(-2);
    out.writeU16(0x1234);
    out.writeI32(-16777216);
    out.writeU32(0xDEADBEEF);
    out.writeF32(1.0f);
    const uint8_t raw[] = {1, 2};
    out.writeBytes(raw);
    const std::vector<uint8_t> expected = {0xAB, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x00, 0x00, 0xFF, 0xEF,
                                           0xBE, 0xAD, 0xDE, 0x00, 0x00, 0x80, 0x3F, 1,    2};
    EXPECT_EQ(expected, bytes);

    mvByteReader in(bytes);
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    float f32;
    uint8_t tail[2];
    EXPECT_TRUE(in.readU8(u8) && in.readI16(i16) && in.readU16(u16) && in.readI32(i32) && in.readU32(u32) &&
                in.readF32(f32) && in.readBytes(tail));
    EXPECT_EQ(0xAB, u8);
    EXPECT_EQ(-2, i16);
    EXPECT_EQ(0x1234, u16);
    EXPECT_EQ(-16777216, i32);
    EXPECT_EQ(0xDEADBEEF, u32);
    EXPECT_EQ(1.0f, f32);
    EXPECT_EQ(2, tail[1]);
    EXPECT_EQ(0u, in.remaining());
    EXPECT_FALSE(in.failed());
}

// A four-byte read with three bytes left gives 0 rather than a partial value, so the old 99 cannot
// leak through.
TEST(Binary, ReadingPastTheEndFailsForGoodWithZeros) {
    const uint8_t bytes[] = {1, 2, 3};
    mvByteReader in(bytes);
    uint32_t value = 99;
    EXPECT_FALSE(in.readU32(value));
    EXPECT_EQ(0u, value);
    EXPECT_TRUE(in.failed());
    uint8_t small = 9;
    EXPECT_FALSE(in.readU8(small));  // failure is sticky although a byte is left
    EXPECT_EQ(0, small);
    uint8_t out[2] = {7, 7};
    EXPECT_FALSE(in.readBytes(out));
    EXPECT_EQ(0, out[0]);
}

// After skipping 1 and taking 3 of 5 bytes the cursor is at 4, so taking 2 more fails with an
// empty result.
TEST(Binary, TakeAndSkipStayInBounds) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    mvByteReader in(bytes);
    EXPECT_TRUE(in.skip(1));
    const auto part = in.take(3);
    ASSERT_EQ(3u, part.size());
    EXPECT_EQ(2, part[0]);
    EXPECT_EQ(4u, in.position());
    EXPECT_TRUE(in.take(2).empty());
    EXPECT_TRUE(in.failed());
    mvByteReader huge(bytes);
    // A bounds check that added the count to the position could wrap here.
    EXPECT_FALSE(huge.skip(SIZE_MAX));
    mvByteReader empty({});
    // An empty result alone does not mean failure: taking zero bytes succeeds, and failed() tells
    // the two apart.
    EXPECT_TRUE(empty.take(0).empty());
    EXPECT_FALSE(empty.failed());
}

} // namespace
