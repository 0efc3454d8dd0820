#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace wyrmeld {

// Reads text line by line, from an open file or from memory. A line ends at
// a line feed, and a carriage return right before it is dropped. A line
// longer than the piece length is read in pieces; a line of exactly the
// piece length is one line. A line's text ends at its first zero byte.
class LineReader {
public:
    explicit LineReader(std::FILE* file);
    explicit LineReader(std::string_view text);

    // The next line, at most maxLength characters, in line. False when the
    // input is finished (line is then empty).
    bool Next(std::string& line, std::size_t maxLength);

private:
    // The byte `ahead` places after the read position, or -1 past the end.
    int Peek(std::size_t ahead);
    bool Fill(std::size_t needed);
    // Consumes a line end (LF or CR LF) at the read position, if there is one.
    bool SkipLineEnd();

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

}  // namespace wyrmeld
