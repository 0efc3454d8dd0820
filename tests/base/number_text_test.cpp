#include "base/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace wyrmeld {
namespace {

std::string Shortest(double value)
{
    char text[kNumberTextRoom];
    return std::string(text, WriteShortestDouble(text, value));
}

std::string Reference(double value)
{
    char text[kNumberTextRoom];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Compares one value with the standard library's shortest form; the bits are
// named on a mismatch so the value can be rebuilt exactly.
::testing::AssertionResult SameAsReference(double value)
{
    const std::string ours = Shortest(value);
    const std::string theirs = Reference(value);
    if (ours == theirs)
        return ::testing::AssertionSuccess();
    char bits[24];
    std::snprintf(bits, sizeof bits, "0x%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return ::testing::AssertionFailure() << "bits " << bits << ": wrote '" << ours << "', std::to_chars wrote '"
                                         << theirs << "'";
}

// Every double near a short decimal: the decimal itself and its neighbours a
// few spacings away, where the number of digits needed changes.
void ExpectNeighboursSame(double value)
{
    double below = value;
    double above = value;
    for (int step = 0; step < 4; ++step) {
        EXPECT_TRUE(SameAsReference(below));
        EXPECT_TRUE(SameAsReference(above));
        below = std::nextafter(below, -std::numeric_limits<double>::infinity());
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
    }
}

TEST(NumberTextTest, DoublesInBothFormsAndAtTheEdges)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {492.0, "492"},
        {-8.0, "-8"},
        {10000.0, "10000"},      // five digits both ways: fixed wins the tie
        {100000.0, "1e+05"},     // shorter in the scientific form
        {1200000.0, "1200000"},  // seven characters both ways
        {12000000.0, "1.2e+07"},
        {123456.0, "123456"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},
        {0.00012, "0.00012"},  // fixed and scientific both seven characters
        {0.000123, "0.000123"},
        {0.1, "0.1"},
        {0.5, "0.5"},  // a power of two: left to the general algorithm
        {1.0 / 3.0, "0.3333333333333333"},
        // Positions as battles make them: three whole digits and twelve to
        // fourteen places, one digit and fifteen, whole numbers.
        {454.200370188431, "454.200370188431"},
        {394.66890274993017, "394.66890274993017"},
        {8.011247346245426, "8.011247346245426"},
        {8.00006535897929, "8.00006535897929"},
        {56240.0, "56240"},
        {0.0029632680085143193, "0.0029632680085143193"},
        // Exactly half-way between the two nearest decimals of the shortest
        // length: the even one.
        {562949953421312.25, "562949953421312.2"},
        {562949953421312.75, "562949953421312.8"},
        {4503599627370495.5, "4503599627370495.5"},  // the largest value with a fraction
        {0.0078125, "0.0078125"},                    // 2^-7, a power of two below 1
        {15.811913958943903, "15.811913958943903"},
        {501.99999999999994, "501.99999999999994"},
        {-491.5821792742289, "-491.5821792742289"},
        {9007199254740991.0, "9007199254740991"},  // 2^53 - 1, the largest exact whole number
        {9007199254740992.0, "9007199254740992"},  // 2^53: past the exact path
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shortest(c.value), c.text);
        EXPECT_TRUE(SameAsReference(c.value));
    }
}

TEST(NumberTextTest, WholeNumbersAndSimpleFractionsAsTheStandardLibrary)
{
    for (int n = -200000; n <= 200000; ++n)
        ASSERT_TRUE(SameAsReference(static_cast<double>(n)));
    // Whole numbers with many trailing zeros, where the scientific form can win.
    for (std::uint64_t digits = 1; digits < 1000; ++digits) {
        for (std::uint64_t scale = 1; digits * scale < (std::uint64_t{1} << 53); scale *= 10)
            ASSERT_TRUE(SameAsReference(static_cast<double>(digits * scale)));
    }
    // Halves, quarters, ... down to 2^-20: exact binary fractions of every length.
    for (int denominator = 2; denominator <= (1 << 20); denominator *= 2) {
        for (int n = 1; n < 3000; n += 7)
            ASSERT_TRUE(SameAsReference(static_cast<double>(n) / denominator));
    }
}

// Each binade from 2^-12 to 2^54 at its edges, where the number of places
// the shortest decimal can need changes: its power of two (whose lower
// neighbour is closer than its upper one), the mantissas next to it and at
// the top, and a sample in between, each with its neighbours.
TEST(NumberTextTest, EveryBinadeAtItsEdges)
{
    std::mt19937_64 random(5);
    for (int exponent = -12; exponent <= 54; ++exponent) {
        SCOPED_TRACE(exponent);
        const double power = std::ldexp(1.0, exponent);
        for (double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 2 * power),
                             std::nextafter(2 * power, 0.0), power * 1.5, power * 1.1, power * 1.9}) {
            ExpectNeighboursSame(value);
            ExpectNeighboursSame(-value);
        }
        for (int round = 0; round < 2000; ++round) {
            const double value = power * (1.0 + std::ldexp(static_cast<double>(random() >> 12), -52));
            ASSERT_TRUE(SameAsReference(value));
        }
    }
}

// The main range's test goes by the exponent alone: from 2^-7 up to the
// last double below 2^52, of either sign, and nothing that is not finite.
TEST(NumberTextTest, TheMainRangeEndsAtItsBinades)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        bool in;
    } cases[] = {
        {std::ldexp(1.0, -7), true},
        {std::nextafter(std::ldexp(1.0, -7), 0.0), false},
        {std::nextafter(std::ldexp(1.0, 52), 0.0), true},
        {std::ldexp(1.0, 52), false},
        {250.5, true},
        {0.0, false},
        {5e-324, false},
        {inf, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(IsOfShortestDoubleMainRange(test.value), test.in);
        EXPECT_EQ(IsOfShortestDoubleMainRange(-test.value), test.in);
    }
}

// Values with few bits below the point have exact decimals of as many
// places: the ones with C + 1 and C + 2 places (C the places one spacing of
// doubles holds) are the cases where the nearest shorter decimal lies
// exactly half-way, and shorter ones read back exactly.
TEST(NumberTextTest, ShortBinaryFractionsInEveryBinade)
{
    std::mt19937_64 random(9);
    for (int bits = 1; bits <= 62; ++bits) {
        SCOPED_TRACE(bits);
        for (int round = 0; round < 3000; ++round) {
            // A whole part of up to 53 - bits bits (none for a few), then
            // an odd numerator of bits bits below the point.
            const int wholeBits = bits >= 53 ? 0 : static_cast<int>(random() % (54 - bits));
            const std::uint64_t whole = wholeBits == 0 ? 0 : random() >> (64 - wholeBits);
            const int fractionBits = bits >= 53 ? 53 : bits;
            const std::uint64_t numerator = (random() >> (64 - fractionBits)) | 1;
            const double value =
                std::ldexp(static_cast<double>(whole), 0) + std::ldexp(static_cast<double>(numerator), -bits);
            ASSERT_TRUE(SameAsReference(value));
            ASSERT_TRUE(SameAsReference(-value));
        }
    }
}

TEST(NumberTextTest, DecimalsOfEveryLengthAndTheirNeighbours)
{
    std::mt19937_64 random(12);
    for (int digits = 1; digits <= 17; ++digits) {
        for (int round = 0; round < 400; ++round) {
            std::uint64_t limit = 1;
            for (int i = 0; i < digits; ++i)
                limit *= 10;
            const std::uint64_t mantissa = random() % limit;
            const int exponent = static_cast<int>(random() % 30) - 20;
            const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
            ExpectNeighboursSame(std::strtod(text.c_str(), nullptr));
        }
    }
}

// Positions and headings as the arena makes them: sums of small steps, sines
// and cosines of whole degrees, and values near the arena's edges.
TEST(NumberTextTest, TheGamesTypicalValues)
{
    for (int degrees = 0; degrees < 360; ++degrees) {
        const double radians = degrees * 3.14159265358979323846 / 180.0;
        double x = 250.0;
        double y = 250.0;
        for (int tick = 0; tick < 100; ++tick) {
            x += 2.5 * std::cos(radians);
            y -= 2.5 * std::sin(radians);
            ASSERT_TRUE(SameAsReference(x));
            ASSERT_TRUE(SameAsReference(y));
        }
    }
    for (double edge : {8.0, 20.0, 480.0, 492.0, 500.0})
        ExpectNeighboursSame(edge);
}

TEST(NumberTextTest, RandomDoublesAsTheStandardLibrary)
{
    std::mt19937_64 random(7);
    // Any bit pattern: mostly the general algorithm, plus the finite checks.
    for (int round = 0; round < 200000; ++round) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) {
            ASSERT_TRUE(SameAsReference(value));
        }
    }
    // Magnitudes from 2^-12 to 2^55, around the exact path's range.
    std::uniform_int_distribution<int> exponent(1023 - 12, 1023 + 55);
    for (int round = 0; round < 1000000; ++round) {
        const std::uint64_t bits =
            (random() & 0x800FFFFFFFFFFFFFull) | (static_cast<std::uint64_t>(exponent(random)) << 52);
        ASSERT_TRUE(SameAsReference(std::bit_cast<double>(bits)));
    }
}

TEST(NumberTextTest, IntegersAsTheStandardLibrary)
{
    std::vector<std::int64_t> values = {0,
                                        -1,
                                        9,
                                        10,
                                        99,
                                        100,
                                        59000,
                                        -2147483648LL,
                                        std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int64_t>::min()};
    for (std::int64_t power = 1; power < 1000000000000000000LL; power *= 10) {
        values.push_back(power - 1);
        values.push_back(power);
        values.push_back(-power);
    }
    // Every value with up to six digits, then a sample of each longer length:
    // the digits are made in blocks whose boundaries fall at 10^2, 10^4, 10^6,
    // 10^8 and 10^16.
    for (std::int64_t value = 0; value <= 1000000; ++value)
        values.push_back(value);
    std::mt19937_64 random(3);
    for (int round = 0; round < 200000; ++round)
        values.push_back(static_cast<std::int64_t>(random()) >> (random() % 64));
    for (std::int64_t value : values) {
        char ours[kNumberTextRoom];
        char theirs[kNumberTextRoom];
        const std::string a(ours, WriteInteger(ours, value));
        const std::string b(theirs, std::to_chars(theirs, theirs + sizeof theirs, value).ptr);
        ASSERT_EQ(a, b) << value;
    }
}

}  // namespace
}  // namespace wyrmeld
