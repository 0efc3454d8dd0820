#include "base/decimal_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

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

// Whole numbers short enough to be exact are read without from_chars; every
// form of them must read as from_chars reads the same characters, down to the
// sign of a zero, on both sides of the fifteen-digit edge.
TEST(ReadDecimalPrefixTest, WholeNumbersReadAsFromCharsReadsThem)
{
    std::vector<std::string> numbers = {"0",
                                        "-0",
                                        "+0",
                                        "00",
                                        "-000",
                                        "7",
                                        "12.",
                                        "-12.",
                                        "+12.",
                                        "007x",
                                        "42 and more",
                                        "1e",
                                        "5E+",
                                        "999999999999999",
                                        "-999999999999999",
                                        "9999999999999999",
                                        "9007199254740993",
                                        "000000000000000000001",
                                        "123456789012345.",
                                        "1234567890123456.",
                                        "99999999999999999999"};
    std::mt19937_64 random(12);
    for (int i = 0; i < 2000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 24);
        std::string number = random() % 2 == 0 ? "-" : "";
        for (int d = 0; d < digits; ++d)
            number += static_cast<char>('0' + random() % 10);
        numbers.push_back(number);
    }
    for (const std::string& number : numbers) {
        SCOPED_TRACE(number);
        const std::size_t start = number[0] == '+' ? 1 : 0;
        std::size_t end = start + (number[start] == '-' ? 1 : 0);
        while (end < number.size() && (std::isdigit(static_cast<unsigned char>(number[end])) || number[end] == '.'))
            ++end;
        double expected = 0.0;
        ASSERT_EQ(std::from_chars(number.data() + start, number.data() + end, expected).ec, std::errc());
        const std::optional<double> read = ReadDecimalPrefix(number);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(expected)) << *read;
    }
}

}  // namespace
}  // namespace wyrmeld
