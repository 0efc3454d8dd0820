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

// The lines of a text held in memory in upper case, as LineReader cuts them
// and UpperCaseAscii changes them, given as views into one copy of the text
// upper-cased as a whole. Upper case changes no line feed, carriage return
// or zero byte, so the lines of the upper-cased text are the upper-cased
// lines; and every line LineReader gives is one run of its text. Passes
// that read the same text again neither copy nor upper-case a line.
class UpperCaseLines {
public:
    explicit UpperCaseLines(std::string_view text);

    // The next line, at most maxLength characters, valid while this object
    // lives. False when the text is finished (line is then empty).
    bool Next(std::string_view& line, std::size_t maxLength);
    // Back to the first line.
    void Rewind() { position_ = 0; }

private:
    std::string text_;
    std::size_t position_ = 0;
    bool holdsZero_ = false;  // whether any line may need cutting at a zero byte
};

}  // namespace wyrmeld
