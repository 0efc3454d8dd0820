/*
 * Runs the compiler from source to finished program and checks the returned status, the program
 * bytes and the diagnostic lines. The CompileFile tests work on files in a working directory,
 * while later ones pass source text in memory; they cover the checks at the end of a source, the
 * splitting into lines, what each pass reports, and the list that holds the diagnostics. A
 * Compiler keeps its labels and variables between calls, which is why a forward jump is resolved
 * by compiling the same source twice on one object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "tests/compiler/test_support.h"

namespace wyrmeld::test_support {
namespace {

namespace fs = std::filesystem;

// Works from the bytes alone, without a compiler to supply names, so variables would appear as
// numbers.
std::string DisassembleFile(const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return OneLineListing(bytes);
}

// Each test gets a fresh fixture, so labels and variables do not carry over. The directory is
// declared first, so it is set up before the compiler and outlives it.
class CompileFile : public ::testing::Test {
protected:
    WorkingDirectory directory;
    Compiler compiler = TestCompiler();
};

// Each Compile call is one pass. In the first, END is not yet known when GOTO is compiled, so the
// jump is written as -1; the pass still succeeds because the label turns up before the end. The
// second pass knows its address: 8 bytes of Jump plus 4 of Request make 12.
TEST_F(CompileFile, TheWindowFormWritesTheOutputNextToTheSource)
{
    WriteText("robot.dna", "GOTO END\nPASS\n*END\n");
    EXPECT_EQ(compiler.Compile("robot.dna"), 1);
    EXPECT_EQ(DisassembleFile("robot.kvo"), "Jump -1; Request 51; Jump 0");
    EXPECT_EQ(Lines(compiler), std::vector<std::string>());
    EXPECT_EQ(compiler.Compile("robot.dna"), 1);
    EXPECT_EQ(DisassembleFile("robot.kvo"), "Jump 12; Request 51; Jump 0");
    EXPECT_EQ(ReadBytes("robot.kvo"), compiler.Output());
}

// The output name is the first run of characters between dots: "a.b.dna" gives "a", and the
// leading dot of ".x.dna" is skipped. One pass is enough here, as the source has no forward jump.
TEST_F(CompileFile, OutputNamesFollowTheFirstWordOfTheSourceName)
{
    struct Case {
        std::string source;
        std::string output;
    };
    for (const Case& test : std::vector<Case>{{"a.b.dna", "a.kvo"}, {"plain", "plain.kvo"}, {".x.dna", "x.kvo"}}) {
        SCOPED_TRACE(test.source);
        WriteText(test.source, "PASS\n");
        EXPECT_EQ(compiler.Compile(test.source), 1);
        EXPECT_EQ(DisassembleFile(test.output), "Request 51; Jump 0");
    }
}

TEST_F(CompileFile, AnEmptySourceNameLeavesAnEmptyDotKvo)
{
    EXPECT_EQ(compiler.Compile(""), -1);
    EXPECT_EQ(compiler.Compile(""), -1);
    ASSERT_TRUE(fs::exists(".kvo"));
    EXPECT_EQ(fs::file_size(".kvo"), 0u);
    EXPECT_EQ(Lines(compiler), DiagnosticLines(0, message::kSourceNotOpened, ""));
}

// The output is opened, and so emptied, before the source is tried, which is why the old contents
// of gone.kvo are lost. A directory in place of the source fails in the same way as an absent
// file.
TEST_F(CompileFile, ASourceThatCannotBeOpenedLeavesAnEmptyOutput)
{
    WriteText("gone.kvo", "old contents");
    fs::create_directory("folder.dna");
    for (const std::string source : {"gone.dna", "folder.dna"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(compiler.Compile(source), -1);
        EXPECT_EQ(Lines(compiler), DiagnosticLines(0, message::kSourceNotOpened, source));
    }
    EXPECT_EQ(fs::file_size("gone.kvo"), 0u);
    EXPECT_EQ(fs::file_size("folder.kvo"), 0u);
}

// The two-argument form names the output itself. No directory is created for it, so a path through
// an absent folder fails.
TEST_F(CompileFile, AnOutputThatCannotBeCreatedLeavesNoFile)
{
    WriteText("robot.dna", "PASS\n");
    EXPECT_EQ(compiler.Compile("robot.dna", "missing/robot.kvo"), -1);
    EXPECT_EQ(Lines(compiler), DiagnosticLines(0, message::kOutputNotOpened, "missing/robot.kvo"));
    EXPECT_FALSE(fs::exists("missing"));
    // The output is checked before the source.
    EXPECT_EQ(compiler.Compile("missing/robot.dna"), -1);
    EXPECT_EQ(Lines(compiler), DiagnosticLines(0, message::kOutputNotOpened, "missing/robot.kvo"));
}

TEST_F(CompileFile, AFailedStatementLeavesTheCodeWrittenBeforeIt)
{
    std::string source;
    for (int line = 1; line <= 9; ++line)
        source += "PASS\n";
    source += "FOO 1\nPASS\n";
    WriteText("robot.dna", source);
    WriteText("robot.kvo", std::string(1000, 'x'));
    compiler.Compile("robot.dna");
    EXPECT_EQ(compiler.Compile("robot.dna"), -1);
    EXPECT_EQ(ReadBytes("robot.kvo").size(), 9u * 4u);
    EXPECT_EQ(Lines(compiler), DiagnosticLines(10, message::kUndefinedCommand, "FOO"));
}

// Unlike an unknown statement, an unresolved label is found after the last line, when the closing
// jump has already been written. The jump to NOWHERE keeps its -1.
TEST_F(CompileFile, AnEndCheckFailureLeavesTheWholeProgram)
{
    WriteText("robot.dna", "GOTO NOWHERE\nPASS\n");
    compiler.Compile("robot.dna");
    EXPECT_EQ(compiler.Compile("robot.dna"), -1);
    EXPECT_EQ(DisassembleFile("robot.kvo"), "Jump -1; Request 51; Jump 0");
    EXPECT_EQ(Lines(compiler), DiagnosticLines(2, message::kUnresolvedLabel, "NOWHERE"));
}

TEST_F(CompileFile, AnEmptySourceIsAJumpToTheStart)
{
    WriteText("robot.dna", "");
    EXPECT_EQ(compiler.Compile("robot.dna"), 1);
    EXPECT_EQ(compiler.Compile("robot.dna"), 1);
    // The first four bytes are the opcode of Jump and the last four its target 0, both lowest byte
    // first.
    EXPECT_EQ(ReadBytes("robot.kvo"), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Lines(compiler).empty());
}

// CompileSource returns the program and diagnostics instead of writing them. The forward jump
// comes out resolved from this one call: Jump, Load and Store take 8 + 16 + 8 bytes, so END is at
// 32.
TEST_F(CompileFile, CompileSourceWritesNoFile)
{
    WriteText("robot.dna", "GOTO END\nLET X = 1\n*END\n");
    WriteText("Tavrin10.GOD", kTestDictionary);
    const CompileResult result = CompileSource("robot.dna", "Tavrin10.GOD");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(OneLineListing(result.program), "Jump 32; Load 1 1.0; Store 0; Jump 0");
    EXPECT_TRUE(result.lines.empty());
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_FALSE(fs::exists("robot.kvo"));

    // GOTO, too, is a dictionary word, so with a dictionary that cannot be found the very first
    // statement fails. The result carries the diagnostic both as text lines and as a record with
    // line, message and note.
    const CompileResult failed = CompileSource("robot.dna", "no dictionary");
    EXPECT_EQ(failed.status, -1);
    EXPECT_EQ(failed.lines, DiagnosticLines(1, message::kUndefinedCommand, "GOTO"));
    ASSERT_EQ(failed.diagnostics.size(), 1u);
    EXPECT_EQ(failed.diagnostics[0].line, 1);
    EXPECT_EQ(failed.diagnostics[0].message, message::kUndefinedCommand);
    EXPECT_EQ(failed.diagnostics[0].note, "GOTO");
}

// A source that fails the checks at its end, with the diagnostic lines expected from the second
// pass.
struct EndCase {
    std::string source;
    std::vector<std::string> lines;
};

// One failure is reported even when several apply: with SCAN, IF and an unknown label all open, IF
// comes first, then SCAN, then the label. The line is the last one read, so a closing comment
// moves it from 2 to 3 while the note stays PASS. For labels the note is the first unresolved
// name, here X and not Y.
TEST(EndChecks, FirstOpenBlockThenOpenLoopThenLabelWithTheLastStatementWord)
{
    const std::vector<EndCase> cases = {
        {"IF A\nPASS\n", DiagnosticLines(2, message::kNoEndIf, "PASS")},
        {"IF A\nPASS\n# comment\n", DiagnosticLines(3, message::kNoEndIf, "PASS")},
        {"IF A\nPASS\n\n", DiagnosticLines(3, message::kNoEndIf, "")},
        {"IF A\nPASS\n \t \n", DiagnosticLines(3, message::kNoEndIf, "")},
        {"IF A\n*HERE\n", DiagnosticLines(2, message::kNoEndIf, "*HERE")},
        {"SCAN\nPASS(1)\n", DiagnosticLines(2, message::kNoEndScan, "PASS")},
        {"SCAN\nIF A\nGOTO X\n", DiagnosticLines(3, message::kNoEndIf, "GOTO")},
        {"SCAN\nGOTO X\n", DiagnosticLines(2, message::kNoEndScan, "GOTO")},
        {"GOTO X\nGOTO Y\n", DiagnosticLines(2, message::kUnresolvedLabel, "X")},
    };
    for (const EndCase& test : cases) {
        SCOPED_TRACE(test.source);
        Compiler compiler = TestCompiler();
        EXPECT_EQ(CompileTwice(compiler, test.source), -1);
        EXPECT_EQ(Lines(compiler), test.lines);
        // The program is complete all the same.
        const std::string listing = OneLineListing(compiler.Output());
        EXPECT_EQ(listing.substr(listing.size() - 6), "Jump 0");
    }
}

// Each piece counts as a line of its own, so the line number reported for FOO shows where the
// source was cut.
TEST(SourceLines, LinesAreReadInPiecesOf254Characters)
{
    const std::string full = "PASS" + std::string(250, ' ');
    struct Case {
        std::string source;
        std::int32_t line;  // where FOO stands
    };
    const std::vector<Case> cases = {
        {full + "\nFOO\n", 2},        {full + "\r\nFOO\n", 2},    {full + "FOO\n", 2}, {full + "PASS\nFOO\n", 3},
        {full + full + "\nFOO\n", 3}, {"PASS\r\nPASS\r\nFOO", 3}, {"\n \n\t\nFOO", 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        Compiler compiler = TestCompiler();
        EXPECT_EQ(CompileTwice(compiler, test.source), -1);
        EXPECT_EQ(Lines(compiler), DiagnosticLines(test.line, message::kUndefinedCommand, "FOO"));
    }
}

TEST(SourceLines, A300CharacterLineIsTwoLines)
{
    const std::string line = "FIRE " + std::string(249, '1') + std::string(46, '2');
    Compiler compiler = TestCompiler();
    EXPECT_EQ(CompileTwice(compiler, line + "\nFOO\n"), -1);
    EXPECT_EQ(Lines(compiler), DiagnosticLines(2, message::kUndefinedCommand, std::string(46, '2')));
}

TEST(SourceLines, ALineEndsAtAZeroByte)
{
    Compiler compiler = TestCompiler();
    // The length is passed because the string would otherwise end at the first zero byte; 21
    // counts the 20 characters and the literal's own closing zero. What follows a zero byte is
    // dropped up to the line feed, so neither FOO is compiled and the next line is read as usual.
    EXPECT_EQ(CompileTwice(compiler, std::string("PASS\0FOO\n\0FOO\nFIRE 1", 21)), 1);
    EXPECT_EQ(OneLineListing(compiler), "Request 51; Load 1 1.0; Request 50; Jump 0");
}

// In a source, # starts a comment, while in a dictionary it marks a variable.
TEST(SourceLines, CommentsAndBlankLines)
{
    Compiler compiler = TestCompiler();
    EXPECT_EQ(CompileTwice(compiler, "#FOO\n# FOO\n\n   \n\t\nPASS\n#\n"), 1);
    EXPECT_EQ(OneLineListing(compiler), "Request 51; Jump 0");
}

// Comparing the bytes works because both compilers start fresh and meet the variables in the same
// order, so they give them the same numbers.
TEST(SourceLines, LowerCaseCompilesLikeUpperCase)
{
    const std::string source = "*Top\nIf (x>1) Then\nlet y = f:(x)\nElse\ngoto top\nendif\nscan\nprint y\nendscan\n";
    Compiler lower = TestCompiler();
    Compiler upper = TestCompiler();
    EXPECT_EQ(CompileTwice(lower, source), 1);
    std::string upperSource = source;
    for (char& character : upperSource)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    EXPECT_EQ(CompileTwice(upper, upperSource), 1);
    EXPECT_EQ(lower.Output(), upper.Output());
}

TEST(Passes, OnlyTheFirstPassReportsNewVariables)
{
    Compiler compiler = TestCompiler();
    EXPECT_EQ(compiler.CompileText("LET A = B\nFIRE A\n"), 1);
    std::vector<std::string> expected = DiagnosticLines(1, message::kVariableDefined, "B");
    const auto second = DiagnosticLines(1, message::kVariableDefined, "A");
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(Lines(compiler), expected);
    EXPECT_EQ(compiler.CompileText("LET A = B\nFIRE A\n"), 1);
    EXPECT_TRUE(Lines(compiler).empty());
    EXPECT_TRUE(compiler.DiagnosticRecords().empty());
}

// The two-pass call gives what two plain passes give: the second pass's
// bytes, status and diagnostics (a forward jump resolved, no first-pass
// variable notices), and leaves the compiler keeping what later passes report.
TEST(Passes, TheTwoPassCallIsTwoPlainPasses)
{
    // The last two sources fail, one at an unknown statement and one at an open IF, so the
    // comparison covers failing runs as well as a complete one.
    const std::string sources[] = {
        "JUMP LATER\nLET A = B\nLATER:\nFIRE A\n",
        "FIRE Q\nFOO\n",
        "IF A > 1\nFIRE A\n",
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        Compiler byHand = TestCompiler();
        byHand.CompileText(source);
        const int status = byHand.CompileText(source);
        Compiler together = TestCompiler();
        EXPECT_EQ(together.CompileTextTwice(source), status);
        EXPECT_EQ(together.Output(), byHand.Output());
        EXPECT_EQ(Lines(together), Lines(byHand));
    }
    // A later plain pass must still report a new variable, so whatever holds the notices back
    // during the two-pass call may not stay in force afterwards.
    Compiler compiler = TestCompiler();
    EXPECT_EQ(compiler.CompileTextTwice("FIRE 1\n"), 1);
    compiler.CompileText("FIRE NEWNAME\n");
    EXPECT_EQ(Lines(compiler), DiagnosticLines(1, message::kVariableDefined, "NEWNAME"));
}

TEST(Passes, APassThatStoppedEarlyReportsTheLaterVariablesInTheNextPass)
{
    Compiler compiler = TestCompiler();
    EXPECT_EQ(compiler.CompileText("FOO\nFIRE A\n"), -1);
    EXPECT_EQ(Lines(compiler), DiagnosticLines(1, message::kUndefinedCommand, "FOO"));
    // A different source on the same compiler meets A for the first time.
    EXPECT_EQ(compiler.CompileText("FIRE A\n"), 1);
    EXPECT_EQ(Lines(compiler), DiagnosticLines(1, message::kVariableDefined, "A"));
}

// Append puts the cursor on the new line and First puts it on the oldest. RemoveCurrent returns 1
// when it removed a line and -1 when there was none to remove.
TEST(DiagnosticList, CursorOperations)
{
    DiagnosticList list;
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_EQ(list.RemoveCurrent(), -1);
    list.Append("one");
    list.Append("two");
    list.Append("three");
    EXPECT_EQ(*list.Current(), "three");
    // Removing the last line moves the cursor back.
    EXPECT_EQ(list.RemoveCurrent(), 1);
    EXPECT_EQ(*list.Current(), "two");
    list.First();
    EXPECT_EQ(*list.Current(), "one");
    // Removing any other line moves it forward.
    EXPECT_EQ(list.RemoveCurrent(), 1);
    EXPECT_EQ(*list.Current(), "two");
    list.Append("four");
    list.Clear();
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_TRUE(list.Empty());
}

// Copying and assigning must keep the cursor's place but tie it to the new list's own lines. A
// cursor still tied to the source would make RemoveCurrent on the copy change the wrong list.
TEST(DiagnosticList, ACopyHasItsOwnLinesAndCursor)
{
    DiagnosticList original;
    original.Append("one");
    original.Append("two");
    original.Append("three");
    DiagnosticList copy = original;
    EXPECT_EQ(copy.RemoveCurrent(), 1);
    EXPECT_EQ(*copy.Current(), "two");
    EXPECT_EQ(copy.Lines(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(original.Lines(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(*original.Current(), "three");

    original.First();
    DiagnosticList assigned;
    assigned = original;
    EXPECT_EQ(*assigned.Current(), "one");
    assigned.Clear();
    EXPECT_TRUE(assigned.Empty());
    EXPECT_EQ(original.Size(), 3u);

    // A move takes the cursor along; the emptied list and copies of empty
    // lists work as new ones.
    DiagnosticList moved = std::move(original);
    EXPECT_EQ(*moved.Current(), "one");
    DiagnosticList emptyCopy = assigned;
    EXPECT_EQ(emptyCopy.Current(), nullptr);
    DiagnosticList fromEmpty = std::move(emptyCopy);
    // Assigns from a temporary copy of the same list, so an empty list goes through both copy and
    // move before it is used again.
    fromEmpty = DiagnosticList(fromEmpty);
    EXPECT_EQ(fromEmpty.RemoveCurrent(), -1);
    fromEmpty.Append("four");
    EXPECT_EQ(*fromEmpty.Current(), "four");
}

// The dictionary's variables leave lines behind; a copied compiler empties
// its own lines when it compiles.
TEST(DiagnosticList, ACopiedCompilerCompilesOnItsOwn)
{
    Compiler original = TestCompiler();
    // The test depends on this: without lines left from the dictionary, an empty list after
    // compiling would prove nothing.
    ASSERT_FALSE(Lines(original).empty());
    Compiler copy = original;
    EXPECT_EQ(CompileTwice(copy, "FIRE 1\n"), 1);
    EXPECT_TRUE(Lines(copy).empty());
    EXPECT_EQ(Lines(original), DiagnosticLines(0, message::kVariableDefined, "AREAWIDTH"));
}

// A single pass is used so that the notice about A is still there. The error at ">=" stops the
// statement before B is met, so B has no notice.
TEST(DiagnosticList, TheWindowDrainsTheLinesOldestFirst)
{
    Compiler compiler = TestCompiler();
    compiler.CompileText("FIRE A>=B\n");
    std::vector<std::string> drained;
    DiagnosticList& list = compiler.Diagnostics();
    // Appending leaves the cursor on the newest line, so it has to be moved to the oldest before
    // draining. Each removal then steps forward, and Current gives null once the list is empty.
    list.First();
    while (const std::string* line = list.Current()) {
        // The text is copied before the removal, since the pointer refers to the line that is
        // about to go.
        drained.push_back(*line);
        list.RemoveCurrent();
    }
    std::vector<std::string> expected = DiagnosticLines(1, message::kVariableDefined, "A");
    const auto error = DiagnosticLines(1, message::kNoValueBeforeOperator, ">=");
    expected.insert(expected.end(), error.begin(), error.end());
    EXPECT_EQ(drained, expected);
    EXPECT_TRUE(list.Empty());
}

// "LET " takes 4 characters and the argument 250, the most that fits in one piece of 254, so the
// note is as long as one source line allows after LET.
TEST(DiagnosticList, LongNotesAreKeptWhole)
{
    // The line holds 254 characters, its note line more than 255.
    const std::string argument = "X" + std::string(249, 'Y');
    Compiler compiler = TestCompiler();
    EXPECT_EQ(CompileTwice(compiler, "LET " + argument + "\n"), -1);
    EXPECT_EQ(Lines(compiler), DiagnosticLines(1, message::kCharacterError, argument));
}

// The Japanese texts are spelled out here instead of being taken from the message constants, so
// the table fixes the exact wording that EnglishMeaning has to recognise.
TEST(Messages, EveryMessageHasItsEnglishMeaning)
{
    struct Case {
        std::string_view message;
        std::string_view english;
    };
    const std::vector<Case> cases = {
        {"KVOファイルを開けません", "the compiled program file cannot be opened"},
        {"ソースファイルを開けません", "the source file cannot be opened"},
        {"未定義のコマンドです", "undefined command"},
        {"SCANが重複しています", "SCAN is duplicated"},
        {"SCANが在りません", "there is no SCAN"},
        {"IF文が在りません", "there is no IF statement"},
        {"文字に誤りがあります", "there is an error in the characters"},
        {"対応する括弧が在りません", "there is no matching parenthesis"},
        {"演算子の前に値がありません", "there is no value before the operator"},
        {"変数が定義されました（Errorではありません）", "a variable was defined (this is not an error)"},
        {"ENDIFが在りません", "there is no ENDIF"},
        {"ENDSCANが在りません", "there is no ENDSCAN"},
        {"未解決のジャンプラベルがあります", "there is an unresolved jump label"},
        {"something else", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        EXPECT_EQ(message::EnglishMeaning(test.message), test.english);
    }
}

}  // namespace
}  // namespace wyrmeld::test_support
