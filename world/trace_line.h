#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wyrmeld {

// Room for one trace line: %8lf of the largest double needs 317 characters.
struct TraceText {
    char text[400];
};

// The text of request 400, exactly as the C library prints
// "ROBO(%2d)  LINE(%4d)  VALUE(%8lf)" (inf, -nan included), formatted
// without the library's format parser for finite values. The view points
// into the buffer.
std::string_view FormatTraceLine(TraceText& buffer, std::int32_t robot, std::int32_t line, double value);

// A trace line as request 400 raised it. The text is made from it only when
// someone reads it, and always comes out as FormatTraceLine made it at once.
struct TraceEntry {
    std::int32_t robot = 0;
    std::int32_t line = 0;
    double value = 0.0;

    std::string_view Format(TraceText& buffer) const { return FormatTraceLine(buffer, robot, line, value); }
    std::string Text() const;
};

}  // namespace wyrmeld
