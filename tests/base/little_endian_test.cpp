#include "base/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace wyrmeld {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LittleEndian, WordsAndDoublesAreWrittenLowestByteFirst)
{
    Bytes bytes;
    AppendWord(bytes, -2);
    AppendWord(bytes, 0x01020304);
    AppendDouble(bytes, 1.0);
    EXPECT_EQ(bytes, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01,  //
                            0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    PutLittleEndian(bytes, 2, 0xA0B0, 2);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xB0);
    EXPECT_EQ(bytes[3], 0xA0);
    EXPECT_EQ(bytes[4], 0x04);
}

// A read that starts before the image or runs past its end sees zeros for
// the missing bytes, never memory outside it.
TEST(LittleEndian, BytesOutsideTheImageReadAsZero)
{
    const Bytes image{0x11, 0x22, 0x33};
    struct Case {
        std::int64_t offset;
        int count;
        std::uint64_t bits;
    };
    const Case cases[] = {
        {0, 3, 0x332211}, {1, 4, 0x3322},    {-1, 4, 0x33221100},   {-4, 4, 0},
        {3, 8, 0},        {INT64_MIN, 8, 0}, {INT64_MAX - 8, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(ReadLittleEndian(image, c.offset, c.count), c.bits);
    }
}

}  // namespace
}  // namespace wyrmeld
