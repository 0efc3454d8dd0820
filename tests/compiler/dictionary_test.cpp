/*
 * Checks how dictionary text becomes the compiler's tables of statement words, function words and
 * variables. FromText builds a compiler straight from a string, and the tests then either query
 * the tables or compile a small source and compare its instruction listing, which shows the
 * numbers that were really used. Tests near the end read dictionaries from disk and query a copied
 * compiler. Each test builds its own compilers, so entries do not carry over from one test to the
 * next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "tests/compiler/test_support.h"

namespace wyrmeld::test_support {
namespace {

// The wrapper marks the string as dictionary text; a bare string given to Compiler is taken as a
// file path.
Compiler FromText(std::string_view text) { return Compiler(Compiler::DictionaryText{text}); }

// The first character picks the table: @ makes a function, # a variable, no mark a statement. The
// mark is dropped from the stored name but the colon stays. Lookups take the name as given, so
// "fire" finds nothing.
TEST(Dictionary, EntriesAreUpperCasedAndSortedByTheirMark)
{
    Compiler compiler = FromText("fire 50\n@battery: 100\n#areaWidth 10200\n");
    ASSERT_NE(compiler.FindCommand("FIRE"), nullptr);
    EXPECT_EQ(compiler.FindCommand("FIRE")->number, 50);
    EXPECT_EQ(compiler.FindCommand("FIRE")->kind, kStatementWord);
    EXPECT_EQ(compiler.FindCommand("fire"), nullptr);
    ASSERT_NE(compiler.FindFunction("BATTERY:"), nullptr);
    EXPECT_EQ(compiler.FindFunction("BATTERY:")->number, 100);
    EXPECT_EQ(compiler.FindFunction("BATTERY:")->kind, kFunctionWord);
    EXPECT_EQ(compiler.FindFunction("@BATTERY:"), nullptr);
    EXPECT_EQ(compiler.FindCommand("BATTERY:"), nullptr);
    ASSERT_EQ(compiler.Variables().Size(), 1u);
    EXPECT_EQ(compiler.Variables()[0].name, "AREAWIDTH");
    EXPECT_EQ(compiler.Variables()[0].number, 10200);
}

TEST(Dictionary, LowerAndUpperCaseLinesGiveTheSameEntry)
{
    Compiler lower = FromText("@battery: 100\n");
    Compiler upper = FromText("@BATTERY: 100\n");
    EXPECT_EQ(lower.FindFunction("BATTERY:")->name, upper.FindFunction("BATTERY:")->name);
    EXPECT_EQ(lower.FindFunction("BATTERY:")->number, upper.FindFunction("BATTERY:")->number);
}

// Each word appears twice with different numbers, so the listing tells which entry was kept: 201,
// 10200 replaced by 5, or 51 would mean that a later line had won.
TEST(Dictionary, TheFirstEntryOfAWordWins)
{
    Compiler compiler = FromText("FIRE 50\nFIRE 51\n@F: 200\n@F: 201\n#W 10200\n#W 5\n");
    EXPECT_EQ(CompileTwice(compiler, "FIRE F:(W)\n"), 1);
    EXPECT_EQ(OneLineListing(compiler.Output()), "Push 3 200; Load 2 10200; Pop; Request 50; Jump 0");
}

TEST(Dictionary, AStatementAndAFunctionMayShareAName)
{
    Compiler compiler = FromText("X: 50\n@X: 100\n");
    EXPECT_EQ(compiler.FindCommand("X:")->number, 50);
    EXPECT_EQ(compiler.FindFunction("X:")->number, 100);
    EXPECT_EQ(CompileTwice(compiler, "X: X:()\n"), 1);
    EXPECT_EQ(OneLineListing(compiler.Output()), "Push 3 100; Pop; Request 50; Jump 0");
}

// AREAWIDTH keeps its dictionary number 10200, while A is numbered 0 although it sits at index 1,
// so a variable's number is not its place in the table.
TEST(Dictionary, PredefinedVariablesAreUsedAndUserVariablesStartAtZero)
{
    Compiler compiler = FromText("FIRE 50\n#AREAWIDTH 10200\n");
    EXPECT_EQ(CompileTwice(compiler, "FIRE AREAWIDTH+A\n"), 1);
    EXPECT_EQ(OneLineListing(compiler.Output()), "Load 2 10200; Apply 11 2 0; Request 50; Jump 0");
    EXPECT_EQ(compiler.Variables().Size(), 2u);
    EXPECT_EQ(compiler.Variables()[1].name, "A");
}

TEST(Dictionary, PredefinedVariablesAreReportedUntilTheFirstPass)
{
    Compiler compiler = FromText("#A 10200\n#B 10201\n#A 3\n");
    std::vector<std::string> expected = DiagnosticLines(0, message::kVariableDefined, "A");
    const auto second = DiagnosticLines(0, message::kVariableDefined, "B");
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(Lines(compiler), expected);
    compiler.CompileText("");
    EXPECT_TRUE(Lines(compiler).empty());
}

// Reading stops at the first character that cannot continue the number, so "12ABC" gives 12 and "7
// 8" gives 7.
TEST(Dictionary, NumbersOfEachLine)
{
    struct Case {
        std::string line;
        std::int32_t number;
    };
    const std::vector<Case> cases = {
        {"WORD 7", 7},
        {"WORD\t7", 7},
        {"  WORD   -7", -7},
        {"WORD +7", 7},
        {"WORD 12ABC", 12},
        {"WORD 7 8", 7},
        {"WORD 2147483647", 2147483647},
        {"WORD -2147483648", -2147483647 - 1},
        // Beyond 32 bits the number is taken modulo 2^32.
        {"WORD 4294967297", 1},
        {"WORD 7\r", 7},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        Compiler compiler = FromText(test.line + "\n");
        ASSERT_NE(compiler.FindCommand("WORD"), nullptr);
        EXPECT_EQ(compiler.FindCommand("WORD")->number, test.number);
    }
}

// The last number read carries over: FIRST has none above it and gets 0, SHOOT takes 50 across the
// blank lines, and HOLD takes 51 from PASS. Letters, or a minus sign parted from its digit, count
// as no number. Blank lines add no entries, which leaves seven statements.
TEST(Dictionary, AWordWithoutANumberTakesTheNumberOfTheLineAbove)
{
    Compiler compiler = FromText("FIRST\nFIRE 50\n\n   \nSHOOT\nBLAST ABC\nWAIT - 5\nPASS 51\nHOLD\n");
    EXPECT_EQ(compiler.FindCommand("FIRST")->number, 0);
    EXPECT_EQ(compiler.FindCommand("SHOOT")->number, 50);
    EXPECT_EQ(compiler.FindCommand("BLAST")->number, 50);
    EXPECT_EQ(compiler.FindCommand("WAIT")->number, 50);
    EXPECT_EQ(compiler.FindCommand("HOLD")->number, 51);
    EXPECT_EQ(compiler.Commands().Size(), 7u);
}

TEST(Dictionary, MarksAloneGiveEntriesWithEmptyNames)
{
    Compiler compiler = FromText("@ 100\n# 10200\n");
    ASSERT_NE(compiler.FindFunction(""), nullptr);
    EXPECT_EQ(compiler.FindFunction("")->number, 100);
    ASSERT_EQ(compiler.Variables().Size(), 1u);
    EXPECT_EQ(compiler.Variables()[0].name, "");
}

TEST(Dictionary, LinesAreReadInPiecesOf126Characters)
{
    // The first piece ends with blanks; the rest of the line is a word of its own.
    const std::string padded = "FIRE 50" + std::string(126 - 7, ' ');
    // HOLD opens the second piece without a number, so it takes 50 from the piece before, just as
    // it would from a line above.
    Compiler split = FromText(padded + "HOLD\n");
    EXPECT_EQ(split.FindCommand("HOLD")->number, 50);

    // The first 126 letters become one word; the other four open the next piece together with the
    // 5.
    const std::string longWord(130, 'W');
    Compiler cut = FromText(longWord + " 5\n");
    EXPECT_NE(cut.FindCommand(std::string(126, 'W')), nullptr);
    ASSERT_NE(cut.FindCommand("WWWW"), nullptr);
    EXPECT_EQ(cut.FindCommand("WWWW")->number, 5);
}

TEST(Dictionary, WordsLongerThan31CharactersAreKeptWhole)
{
    const std::string word(60, 'L');
    Compiler compiler = FromText(word + " 50\n@" + word + ": 100\n");
    EXPECT_EQ(CompileTwice(compiler, word + " " + word + ":()\n"), 1);
    EXPECT_EQ(OneLineListing(compiler.Output()), "Push 3 100; Pop; Request 50; Jump 0");
}

TEST(Dictionary, CarriageReturnsBeforeLineFeedsAreDropped)
{
    Compiler compiler = FromText("FIRE 50\r\n@F: 200\r\n");
    EXPECT_NE(compiler.FindCommand("FIRE"), nullptr);
    EXPECT_NE(compiler.FindFunction("F:"), nullptr);
}

TEST(Dictionary, AMissingFileLeavesEveryStatementUndefined)
{
    WorkingDirectory directory;
    for (const std::string path : {"missing.god", "."}) {
        SCOPED_TRACE(path);
        Compiler compiler(path);
        EXPECT_EQ(compiler.Commands().Size(), 0u);
        EXPECT_TRUE(Lines(compiler).empty());
        EXPECT_EQ(CompileTwice(compiler, "# nothing yet\nFIRE 1\n"), -1);
        EXPECT_EQ(Lines(compiler), DiagnosticLines(2, message::kUndefinedCommand, "FIRE"));
    }
}

TEST(Dictionary, IsReadFromTheWorkingDirectoryByDefault)
{
    WorkingDirectory directory;
    WriteText("Tavrin10.GOD", "BANG 50\n");
    Compiler compiler;
    ASSERT_NE(compiler.FindCommand("BANG"), nullptr);
    EXPECT_EQ(compiler.FindCommand("BANG")->number, 50);
}

// The original is destroyed before the copy is queried, so the copy must not refer to its tables.
// The label's address is 24 because Load with a constant takes 4 + 4 + 8 bytes and Store takes 4 +
// 4.
TEST(Dictionary, ACopiedCompilerKeepsItsOwnTables)
{
    auto original = std::make_unique<Compiler>(Compiler::DictionaryText{kTestDictionary});
    original->CompileText("LET LONGVARIABLENAME = 1\n*LONGLABELNAME\n");
    const Compiler copy = *original;
    original.reset();
    ASSERT_NE(copy.FindCommand("FIRE"), nullptr);
    EXPECT_EQ(copy.FindCommand("FIRE")->number, 50);
    ASSERT_NE(copy.FindFunction("F:"), nullptr);
    ASSERT_NE(copy.Variables().Find("LONGVARIABLENAME"), nullptr);
    EXPECT_EQ(copy.Variables().Find("LONGVARIABLENAME")->number, 0);
    ASSERT_NE(copy.FindLabel("LONGLABELNAME"), nullptr);
    EXPECT_EQ(copy.FindLabel("LONGLABELNAME")->address, 24);
}

}  // namespace
}  // namespace wyrmeld::test_support
