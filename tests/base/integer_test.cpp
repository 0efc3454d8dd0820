#include "base/integer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>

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

// The conversion as arithmetic on doubles, without any integer cast: the
// truncation's remainder modulo 2^32, for the values whose truncation fits in
// 64 bits.
std::int32_t ToInt32ByRemainder(double value)
{
    if (!(value >= -kTwo63 && value < kTwo63))
        return 0;
    double remainder = std::fmod(std::trunc(value), kTwo32);
    if (remainder < 0.0)
        remainder += kTwo32;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(remainder));
}

// The processor's conversion that the run-time path uses must agree with the
// arithmetic everywhere: any bit pattern, and the neighbourhoods of the
// limits where a wrong bound or a wrong sign would show.
TEST(ToInt32, AgreesWithTheRemainderOnGeneratedValues)
{
    std::mt19937_64 random(7);
    const double edges[] = {0.0, 1.0, kTwo31, kTwo32, kTwo63, 1e300};
    for (int index = 0; index < 200000; ++index) {
        double value = std::bit_cast<double>(random());
        if (index % 2 == 1) {
            const double edge = edges[random() % std::size(edges)];
            value = (random() % 2 == 0 ? edge : -edge) +
                    static_cast<double>(static_cast<std::int64_t>(random() % 4097) - 2048) *
                        (edge >= kTwo63 ? 1024.0 : 0.25);
        }
        ASSERT_EQ(ToInt32(value), ToInt32ByRemainder(value)) << std::hexfloat << value;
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
