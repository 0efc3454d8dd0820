// The compiler reads sources and dictionaries from files in blocks of 64 KiB
// and from memory in one piece. Large generated inputs whose line ends, pieces
// and zero bytes fall across block boundaries must read alike both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "tests/limits/limits_support.h"

namespace wyrmeld::limits {
namespace {

const std::string kShippedDictionary = WYRMELD_DATA_DIR "/Tavrin10.GOD";

// Lines of every length from empty to beyond a piece, ending in LF or CR LF,
// now and then holding a zero byte after its first word. A line longer than a piece
// goes on with "#", so that its second piece is a comment line.
std::string GeneratedText(std::uint32_t seed, std::size_t size, const std::vector<std::string>& words)
{
    constexpr std::size_t kPiece = 254;
    static constexpr char kFiller[] = " +-*/()=!<>[]&|A1.E";
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        const std::string& word = words[random() % words.size()];
        std::string line = word;
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        const std::size_t length = blank ? 0 : random() % 4 == 0 ? random() % (2 * kPiece) : random() % 40;
        while (line.size() < length) {
            line += line.size() == kPiece ? '#' : kFiller[random() % (sizeof kFiller - 1)];
        }
        if (line.size() > word.size() && random() % 50 == 0)
            line[word.size() + random() % (line.size() - word.size())] = '\0';
        line += random() % 3 == 0 ? "\r\n" : "\n";
        text += line;
    }
    return text;
}

void ExpectSameDiagnostics(const Compiler& left, const Compiler& right)
{
    ASSERT_EQ(left.DiagnosticRecords().size(), right.DiagnosticRecords().size());
    for (std::size_t index = 0; index < left.DiagnosticRecords().size(); ++index) {
        const Diagnostic& one = left.DiagnosticRecords()[index];
        const Diagnostic& other = right.DiagnosticRecords()[index];
        EXPECT_EQ(one.line, other.line);
        EXPECT_EQ(one.message, other.message);
        EXPECT_EQ(one.note, other.note);
    }
}

TEST(ReaderLimits, LargeSourcesCompileAlikeFromAFileAndFromMemory)
{
    // Statements whose errors do not end the pass, so it reads the whole file.
    const std::vector<std::string> words = {"PRINT ", "LET A = ", "IF ", "#", "*L", "GOTO L", "", "   ", "\t"};
    ScratchDirectory directory;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const std::string text = GeneratedText(seed, 200 * 1024, words);
        const std::string path = directory.Write("robot.dna", text);
        Compiler fromMemory(kShippedDictionary);
        fromMemory.CompileText(text);
        fromMemory.CompileText(text);
        Compiler fromFile(kShippedDictionary);
        fromFile.CompileToMemory(path);
        fromFile.CompileToMemory(path);
        EXPECT_GT(fromMemory.Output().size(), 10u * 1024u);
        EXPECT_EQ(fromFile.Output(), fromMemory.Output());
        ExpectSameDiagnostics(fromFile, fromMemory);
    }
}

TEST(ReaderLimits, LargeDictionariesReadAlikeFromAFileAndFromMemory)
{
    const std::vector<std::string> words = {"FIRE 50", "@F: 200", "#V 10000", "IF 2", "", " ", "X", "@", "#",
                                            "LET 20 junk", "PRINT 400", "ENDIF 61"};
    ScratchDirectory directory;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const std::string text = GeneratedText(seed, 200 * 1024, words);
        Compiler fromMemory(Compiler::DictionaryText{text});
        Compiler fromFile(directory.Write("Tavrin10.GOD", text));
        ASSERT_EQ(fromFile.Commands().Size(), fromMemory.Commands().Size());
        ASSERT_EQ(fromFile.Commands().Statements().Size(), fromMemory.Commands().Statements().Size());
        for (std::size_t index = 0; index < fromMemory.Commands().Statements().Size(); ++index) {
            EXPECT_EQ(fromFile.Commands().Statements()[index].name, fromMemory.Commands().Statements()[index].name);
            EXPECT_EQ(fromFile.Commands().Statements()[index].number, fromMemory.Commands().Statements()[index].number);
        }
        ASSERT_EQ(fromFile.Variables().Size(), fromMemory.Variables().Size());
        for (std::size_t index = 0; index < fromMemory.Variables().Size(); ++index) {
            EXPECT_EQ(fromFile.Variables()[index].name, fromMemory.Variables()[index].name);
            EXPECT_EQ(fromFile.Variables()[index].number, fromMemory.Variables()[index].number);
        }
    }
}

}  // namespace
}  // namespace wyrmeld::limits
