// Trace lines against the C library's own formatting of the same format:
// field widths, signs, rounding at the sixth decimal, huge and tiny values.
#include "world/trace_line.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace wyrmeld {
namespace {

std::string LibraryLine(std::int32_t robot, std::int32_t line, double value)
{
    char text[400];
    const int length = std::snprintf(text, sizeof text, "ROBO(%2d)  LINE(%4d)  VALUE(%8lf)", robot, line, value);
    return std::string(text, static_cast<std::size_t>(length));
}

void ExpectLikeLibrary(std::int32_t robot, std::int32_t line, double value)
{
    TraceText buffer;
    EXPECT_EQ(FormatTraceLine(buffer, robot, line, value), LibraryLine(robot, line, value))
        << robot << " " << line << " " << value;
}

TEST(TraceLine, MatchesTheLibrarysFormatting)
{
    const double values[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        12.25,
        -3.75,
        0.1,
        1.0 / 3.0,
        2.0 / 3.0,
        0.0000005,
        0.0000015,
        0.0000025,
        0.00000049999999999,
        -0.0000004,  // halfway and near-halfway at 1e-6
        1.0000005,
        2.5e-7,
        123456.1234565,
        99999999.9999995,
        1e15 + 0.3,
        1e17,
        9007199254740993.0,
        1e22,
        1e300,
        -1e300,
        DBL_MAX,
        -DBL_MAX,
        DBL_MIN,
        5e-324,
        -5e-324,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
    };
    const std::int32_t numbers[] = {0, 1, 4, 9, 10, 99, 100, -1, -10, 9999, 10000, -999, INT_MAX, INT_MIN};
    for (const double value : values) {
        for (const std::int32_t number : numbers)
            ExpectLikeLibrary(number, number, value);
    }
}

TEST(TraceLine, MatchesTheLibraryOnRandomDoubles)
{
    std::mt19937_64 random(12);
    for (int i = 0; i < 20000; ++i) {
        // Raw bit patterns cover every exponent; scaled integers cover the
        // values programs print, near the sixth decimal's rounding points.
        double value = 0.0;
        if (i % 2 == 0) {
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } else {
            value = static_cast<double>(static_cast<std::int64_t>(random() % 2000000001) - 1000000000) / 2000000.0;
        }
        ExpectLikeLibrary(static_cast<std::int32_t>(i % 5), i, value);
    }
}

}  // namespace
}  // namespace wyrmeld
