#include "base/integer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace wyrmeld {
namespace {

constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

static_assert(ToInt32(2.9) == 2, "the conversion is usable in constant expressions");

TEST(ToInt32, TruncatesTowardZeroAndKeepsTheLowThirtyTwoBits)
{
    struct Case {
        double in;
        std::int32_t out;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.7, 0},
        {-0.7, 0},
        {1.9, 1},
        {-1.9, -1},
        {5e-324, 0},
        {kTwo31 - 1.0, kMax},
        {-kTwo31, kMin},
        {kTwo31, kMin},
        {-kTwo31 - 1.0, kMax},
        {3e9, -1294967296},
        {kTwo32 - 0.5, -1},
        {kTwo32, 0},
        {kTwo32 + 1.9, 1},
        {-kTwo32 - 1.9, -1},
        {kTwo63 - 1024.0, -1024},  // the largest double below 2^63
        {-kTwo63, 0},              // fits in 64 bits; its low bits are 0
        {-kTwo63 + 1024.0, 1024},
        {kTwo63, 0},            // does not fit
        {-kTwo63 - 2048.0, 0},  // the next double below -2^63 does not fit
        {1e300, 0},
        {-1e300, 0},
        {kInfinity, 0},
        {-kInfinity, 0},
        {std::nan(""), 0},
        {-std::nan(""), 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.in);
        EXPECT_EQ(ToInt32(test.in), test.out);
    }
}

TEST(WrapArithmetic, WrapsModuloTwoToTheThirtyTwo)
{
    struct Case {
        std::int32_t (*operation)(std::int32_t, std::int32_t);
        std::int32_t left;
        std::int32_t right;
        std::int32_t out;
    };
    const Case cases[] = {
        {WrapAdd, 2, 3, 5},       {WrapAdd, kMax, 1, kMin},  {WrapAdd, kMin, -1, kMax}, {WrapSub, 2, 3, -1},
        {WrapSub, kMin, 1, kMax}, {WrapSub, 0, kMin, kMin},  {WrapMul, -4, 5, -20},     {WrapMul, 65536, 65536, 0},
        {WrapMul, kMax, 2, -2},   {WrapMul, kMin, -1, kMin},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.left << ", " << test.right);
        EXPECT_EQ(test.operation(test.left, test.right), test.out);
    }
}

}  // namespace
}  // namespace wyrmeld
