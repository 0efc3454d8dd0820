// Line ends, pieces and zero bytes, read alike from memory and from a file;
// the long cases put a line end across the file reader's 64 KiB block.
#include "compiler/line_reader.h"

#include <gtest/gtest.h>

#include "base/characters.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace wyrmeld {
namespace {

std::vector<std::string> ReadAll(LineReader& reader, std::size_t maxLength)
{
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line, maxLength))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> ReadAll(UpperCaseLines& reader, std::size_t maxLength)
{
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(line, maxLength))
        lines.emplace_back(line);
    return lines;
}

std::vector<std::string> UpperCase(std::vector<std::string> lines)
{
    for (std::string& line : lines) {
        for (char& character : line)
            character = ToUpper(character);
    }
    return lines;
}

TEST(LineReader, SplitsAlikeFromMemoryAndFromAFile)
{
    const std::string block(65535, 'X');
    struct Case {
        std::string text;
        std::size_t maxLength;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 10, {}},
        {"\n\n", 10, {"", ""}},
        {"A\nB", 10, {"A", "B"}},
        {"A\r\nB\r\n", 10, {"A", "B"}},
        {"A\rB\n", 10, {"A\rB"}},
        {"A\r", 10, {"A\r"}},
        {"\r\r\n", 10, {"\r"}},
        {"ABCDE\nF", 5, {"ABCDE", "F"}},  // a line end right after a full piece belongs to it
        {"ABC\r\nD", 3, {"ABC", "D"}},
        {"ABCDEFG\n", 3, {"ABC", "DEF", "G"}},
        {"ABC\rD", 3, {"ABC", "\rD"}},
        {std::string("AB\0CD\nE", 7), 10, {"AB", "E"}},  // the text ends at a zero byte
        {block + "\r\nY", 70000, {block, "Y"}},          // CR at the block's end, LF after it
        {block + "X\r\nZ", 70000, {block + "X", "Z"}},   // the line end starts the next block
        {block + "\rQ\n", 70000, {block + "\rQ"}},
        {block + "XYZ\n", 65536, {block + "X", "YZ"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "text of " << test.text.size() << " bytes, pieces of " << test.maxLength
                                        << ": " << test.text.substr(0, 12));
        LineReader memory(test.text);
        EXPECT_EQ(ReadAll(memory, test.maxLength), test.lines);
        UpperCaseLines views(test.text);
        EXPECT_EQ(ReadAll(views, test.maxLength), test.lines);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(test.text.data(), 1, test.text.size(), file), test.text.size());
        std::rewind(file);
        LineReader fromFile(file);
        EXPECT_EQ(ReadAll(fromFile, test.maxLength), test.lines);
        std::fclose(file);
    }
}

// The rules of the header, one byte at a time: the plain reading the
// reader's block-wise search must agree with.
std::vector<std::string> ReadByteByByte(const std::string& text, std::size_t maxLength)
{
    std::vector<std::string> lines;
    std::size_t position = 0;
    auto skipLineEnd = [&] {
        if (position < text.size() && text[position] == '\n') {
            ++position;
            return true;
        }
        if (position + 1 < text.size() && text[position] == '\r' && text[position + 1] == '\n') {
            position += 2;
            return true;
        }
        return false;
    };
    while (position < text.size()) {
        std::string line;
        bool ended = false;
        while (line.size() < maxLength && position < text.size()) {
            if ((ended = skipLineEnd()))
                break;
            line += text[position++];
        }
        if (!ended)
            skipLineEnd();
        lines.push_back(line.substr(0, line.find('\0')));
    }
    return lines;
}

TEST(LineReader, GeneratedTextsSplitAsByteByByteReading)
{
    const std::string alphabet = std::string("\n\n\r\rAB\xe9") + '\0';
    std::mt19937 random(17);
    for (int round = 0; round < 3000; ++round) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, 40)(random), ' ');
        for (char& character : text)
            character = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        const std::size_t maxLength = std::uniform_int_distribution<std::size_t>(1, 8)(random);
        SCOPED_TRACE(testing::Message() << "pieces of " << maxLength << ": " << testing::PrintToString(text));
        LineReader reader(text);
        EXPECT_EQ(ReadAll(reader, maxLength), ReadByteByByte(text, maxLength));
    }
}

TEST(UpperCaseLines, GeneratedTextsSplitAsByteByByteReadingInUpperCase)
{
    // Carriage returns and line feeds in every order, at the ends of full
    // pieces and of the text, zero bytes, and letters of both cases.
    const std::string alphabet = std::string("\n\n\r\rABab z\xe9\xff") + '\0';
    std::mt19937 random(19);
    for (int round = 0; round < 5000; ++round) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, 40)(random), ' ');
        for (char& character : text)
            character = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        const std::size_t maxLength = round % 10 == 0 ? 254 : std::uniform_int_distribution<std::size_t>(1, 8)(random);
        SCOPED_TRACE(testing::Message() << "pieces of " << maxLength << ": " << testing::PrintToString(text));
        const std::vector<std::string> expected = UpperCase(ReadByteByByte(text, maxLength));
        UpperCaseLines lines(text);
        EXPECT_EQ(ReadAll(lines, maxLength), expected);
        // A second pass over the same copy reads the same lines.
        lines.Rewind();
        EXPECT_EQ(ReadAll(lines, maxLength), expected);
    }
}

}  // namespace
}  // namespace wyrmeld
