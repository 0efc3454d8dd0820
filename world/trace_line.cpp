#include "world/trace_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wyrmeld {
namespace {

// Appends text right-aligned in a field of at least width characters, as a
// printf field width does.
char* Field(char* at, const char* text, std::size_t length, std::size_t width)
{
    for (std::size_t pad = length; pad < width; ++pad)
        *at++ = ' ';
    std::memcpy(at, text, length);
    return at + length;
}

char* IntField(char* at, std::int32_t value, std::size_t width)
{
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return Field(at, digits, static_cast<std::size_t>(end - digits), width);
}

template <std::size_t N>
char* Literal(char* at, const char (&text)[N])
{
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

}  // namespace

std::string_view FormatTraceLine(TraceText& buffer, std::int32_t robot, std::int32_t line, double value)
{
    char* const text = buffer.text;
    if (!std::isfinite(value)) {
        const int length =
            std::snprintf(text, sizeof buffer.text, "ROBO(%2d)  LINE(%4d)  VALUE(%8lf)", robot, line, value);
        if (length < 0)
            return {};
        const auto size = static_cast<std::size_t>(length);
        return {text, size < sizeof buffer.text ? size : sizeof buffer.text - 1};
    }
    // Fixed notation with six decimals is what %lf prints, correctly rounded
    // from the double's exact value in both cases.
    char number[340];
    const char* numberEnd = std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 6).ptr;
    char* at = Literal(text, "ROBO(");
    at = IntField(at, robot, 2);
    at = Literal(at, ")  LINE(");
    at = IntField(at, line, 4);
    at = Literal(at, ")  VALUE(");
    at = Field(at, number, static_cast<std::size_t>(numberEnd - number), 8);
    at = Literal(at, ")");
    return {text, static_cast<std::size_t>(at - text)};
}

std::string TraceEntry::Text() const
{
    TraceText buffer;
    return std::string(Format(buffer));
}

}  // namespace wyrmeld
