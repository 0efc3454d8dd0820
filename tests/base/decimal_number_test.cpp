#include "base/decimal_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace wyrmeld {
namespace {

TEST(ReadDecimalPrefixTest, ReadsTheLongestDecimalPrefix)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"120.9", 120.9},
        {"-45.5", -45.5},
        {".5", 0.5},
        {"1.", 1.0},
        {"-.5", -0.5},
        {"+7", 7.0},
        {"1.E5", 100000.0},
        {"2e-3", 0.002},
        {"2E+3", 2000.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1ee5", 1.0},
        {"5kg", 5.0},
        {"0x1A", 0.0},
        {"007", 7.0},
        {"1.5.5", 1.5},
        {"1e400", infinity},
        {"-1e400", -infinity},
        {"1e-400", 0.0},
        {"0e99999999999999999999", 0.0},
        {"1e-310", 1e-310},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {".", std::nullopt},
        {"-.e5", std::nullopt},
        {"+-1", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"e5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadDecimalPrefix(c.text), c.value);
    }
    const std::optional<double> negativeZero = ReadDecimalPrefix("-1e-400");
    ASSERT_TRUE(negativeZero.has_value());
    EXPECT_TRUE(std::signbit(*negativeZero));
}

// Numbers beyond the double range read as an infinity or a zero of their
// sign, decided by where the leading significant digit stands; leading zeros,
// the point and the exponent all move it. The compiler's number words and the
// configuration's values both come through here, so the cases cover the
// forms of both (upper-case E from the compiler, long zero runs from a
// configuration line).
TEST(ReadDecimalPrefixTest, NumbersOutOfRangeReadAsInfinityOrZeroOfTheirSign)
{
    struct Case {
        std::string text;
        double value;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"1E400", infinity},
        {"-1E400", -infinity},
        {"1E-400", 0.0},
        {"-1E-400", -0.0},
        {"1e99999999999999999999", infinity},
        {"1e-99999999999999999999", 0.0},
        {"-0.5e-99999999999", -0.0},
        // The leading digit counts, not the first digit written.
        {"000123e307", infinity},
        {"000123e306", 123e306},
        {"0.1e310", infinity},
        {"0.01e310", 1e308},
        {"0.0001e-320", 0.0},
        {"1" + std::string(400, '0'), infinity},
        {"0." + std::string(400, '0') + "1", 0.0},
        {"-0." + std::string(400, '0') + "1E5", -0.0},
        {std::string(400, '0') + "1", 1.0},
        // Zeros stay zeros whatever the exponent.
        {"0.000E999", 0.0},
        {"0e99999999999999999999", 0.0},
        {"-0e-99999999999999999999", -0.0},
        // The edges of the range itself are read, not replaced.
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
        {"1.8e308", infinity},
        {"-1.8e308", -infinity},
        {"2e-324", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const std::optional<double> read = ReadDecimalPrefix(c.text);
        ASSERT_TRUE(read.has_value());
        // Bit equality tells -0.0 from 0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(c.value)) << *read;
    }
}

}  // namespace
}  // namespace wyrmeld
