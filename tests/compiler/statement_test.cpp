/*
 * Compiles small sources and checks the code, diagnostics and result. CheckAll runs tables of
 * cases, each compiled twice by a new compiler and compared as a one-line listing; where exact
 * bytes matter, PutWord and PutDouble build the expected program instead. The second pass is
 * needed because a jump to a later label holds -1 until a pass has found the label's address.
 * Targets in the listings are byte offsets: Load takes 12 bytes for a variable and 16 for a
 * constant, Apply 16 or 20, a jump 8 and a request 4.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "tests/compiler/test_support.h"

namespace wyrmeld::test_support {
namespace {

// Appends the word low byte first: 303, which is 0x12F, becomes 2F 01 00 00. The shift works on
// the unsigned value, and -1 comes out as four bytes FF.
void PutWord(std::vector<std::uint8_t>& bytes, std::int32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) >> shift));
}

// Copies the bits into an integer first, so the low byte comes first whatever the host's own
// order. 1.0 gives six zero bytes, then F0 and 3F.
void PutDouble(std::vector<std::uint8_t>& bytes, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// Only the two forward jumps differ between the passes, so their targets are parameters. TOP lies
// before its jump, whose target is 0 in both.
std::vector<std::uint8_t> WorkedExampleBytes(std::int32_t ifTarget, std::int32_t elseTarget)
{
    std::vector<std::uint8_t> bytes;
    PutWord(bytes, 26);  // 0: Load X
    PutWord(bytes, 2);
    PutWord(bytes, 0);
    PutWord(bytes, 25);  // 12: Apply > 1.0
    PutWord(bytes, 19);
    PutWord(bytes, 1);
    PutDouble(bytes, 1.0);
    PutWord(bytes, 2);  // 32: JumpIfZero __IF11
    PutWord(bytes, ifTarget);
    PutWord(bytes, 26);  // 40: Load 50.0
    PutWord(bytes, 1);
    PutDouble(bytes, 50.0);
    PutWord(bytes, 303);  // 56: the request
    PutWord(bytes, 1);    // 60: Jump __ENDIF11
    PutWord(bytes, elseTarget);
    PutWord(bytes, 1);  // 68: Jump TOP
    PutWord(bytes, 0);
    PutWord(bytes, 1);  // 76: Jump 0
    PutWord(bytes, 0);
    return bytes;
}

TEST(Statement, SevenLineWorkedExampleByteForByte)
{
    const std::string source = "# remark\n*TOP\nIF (X>1) THEN\nDRIVE 50\nELSE\nGOTO TOP\nENDIF\n";
    Compiler compiler = TestCompiler();
    // The first pass succeeds although two targets are still open, and reports X as newly defined.
    // The compiler keeps the labels and X, so the second pass fills in the targets and has nothing
    // to report.
    EXPECT_EQ(compiler.CompileText(source), 1);
    EXPECT_EQ(compiler.Output(), WorkedExampleBytes(-1, -1));
    EXPECT_EQ(Lines(compiler), DiagnosticLines(3, message::kVariableDefined, "X"));
    EXPECT_EQ(compiler.CompileText(source), 1);
    EXPECT_EQ(compiler.Output(), WorkedExampleBytes(68, 76));
    EXPECT_EQ(compiler.Output().size(), 84u);
    EXPECT_TRUE(Lines(compiler).empty());
    EXPECT_EQ(compiler.FindLabel("TOP")->address, 0);
    // The first digit is the depth of the block, the next its count at that depth. ELSE sets
    // __IF11 behind its own jump, so a false condition lands in the else branch at 68.
    EXPECT_EQ(compiler.FindLabel("__IF11")->address, 68);
    EXPECT_EQ(compiler.FindLabel("__ENDIF11")->address, 76);
}

// The expected outcome of two passes over one source. The result is 1 on success and -1 when a
// statement stopped the pass or a label stayed unresolved.
struct SourceCase {
    std::string source;
    std::string code;  // after the second pass
    std::vector<std::string> lines{};
    int result = 1;
};

void CheckAll(const std::vector<SourceCase>& cases)
{
    for (const SourceCase& test : cases) {
        SCOPED_TRACE(test.source);
        Compiler compiler = TestCompiler();
        EXPECT_EQ(CompileTwice(compiler, test.source), test.result);
        EXPECT_EQ(OneLineListing(compiler), test.code);
        EXPECT_EQ(Lines(compiler), test.lines);
    }
}

TEST(Statement, IfConditionDropsOnlyAFinalThen)
{
    // THEN is dropped only at the end, after a blank, a tab or a closing parenthesis; as part of
    // ATHENA or ATHEN it stays. Blanks are not part of a name, so A THEN B reads as ATHENB.
    const std::string aGreaterOne = "Load 2 A; Apply 19 1 1.0; JumpIfZero 40; Jump 0";
    CheckAll({
        {"IF A>1 THEN\nENDIF\n", aGreaterOne},
        {"IF (A>1) THEN\nENDIF\n", "Load 2 A; Apply 19 1 1.0; JumpIfZero 40; Jump 0"},
        {"IF (A>1)THEN\nENDIF\n", aGreaterOne},
        {"IF A>1\nENDIF\n", aGreaterOne},
        {"if a>1 then\nendif\n", aGreaterOne},
        {"IF A>1\tTHEN \t\nENDIF\n", aGreaterOne},
        {"IF ATHENA\nENDIF\n", "Load 2 ATHENA; JumpIfZero 20; Jump 0"},
        {"IF A>ATHEN\nENDIF\n", "Load 2 A; Apply 19 2 ATHEN; JumpIfZero 36; Jump 0"},
        {"IF A THEN B\nENDIF\n", "Load 2 ATHENB; JumpIfZero 20; Jump 0"},
        {"IF THEN\nENDIF\n", "JumpIfZero 8; Jump 0"},
    });
}

TEST(Statement, ExpressionErrorsInIfAssignmentAndTraceAreRecordedAndCompilationGoesOn)
{
    // In the first case nothing is written from the operator on, yet the jump still is: 12 + 8 + 4
    // bytes put ENDIF at 24.
    CheckAll({
        {"IF A>=1 THEN\nPASS\nENDIF\n", "Load 2 A; JumpIfZero 24; Request 51; Jump 0",
         DiagnosticLines(1, message::kNoValueBeforeOperator, ">=")},
        {"LET X = *\nPASS\n", "Store X; Request 51; Jump 0", DiagnosticLines(1, message::kNoValueBeforeOperator, "*")},
        {"LET X = A*(B\n", "Load 2 A; Push 255 13; Load 2 B; Store X; Jump 0",
         DiagnosticLines(1, message::kNoMatchingParenthesis, "")},
        {"PASS\nPRINT H:(1)\nPASS\n", "Request 51; Trace 2; Request 51; Jump 0",
         DiagnosticLines(2, message::kUndefinedCommand, "H:")},
        // A request statement stops the pass, after writing its number.
        {"FIRE H:(1)\nPASS\n", "Request 50", DiagnosticLines(1, message::kUndefinedCommand, "H:"), -1},
    });
}

TEST(Statement, NestedIfBlocksUseTheirDepthAndCount)
{
    const std::string source = "IF A\nIF B\nELSE\nENDIF\nENDIF\nIF C\nENDIF\n";
    Compiler compiler = TestCompiler();
    EXPECT_EQ(CompileTwice(compiler, source), 1);
    // The jump of ELSE ends at 48, where both ENDIFs stand too, so three labels share that
    // address. The block of C is the second at depth 1, hence __IF12 at 48 + 12 + 8 = 68. The
    // outer block has no ELSE and so no __ENDIF11.
    EXPECT_EQ(OneLineListing(compiler),
              "Load 2 A; JumpIfZero 48; Load 2 B; JumpIfZero 48; Jump 48; Load 2 C; JumpIfZero 68; Jump 0");
    EXPECT_EQ(compiler.FindLabel("__IF11")->address, 48);
    EXPECT_EQ(compiler.FindLabel("__IF21")->address, 48);
    EXPECT_EQ(compiler.FindLabel("__ENDIF21")->address, 48);
    EXPECT_EQ(compiler.FindLabel("__IF12")->address, 68);
    EXPECT_EQ(compiler.FindLabel("__ENDIF11"), nullptr);
}

TEST(Statement, DeepIfBlocksKeepTheirLabelsApart)
{
    // Twelve blocks inside each other, then a second block at depth 1.
    std::string source;
    for (int depth = 1; depth <= 12; ++depth)
        source += "IF A\n";
    for (int depth = 1; depth <= 12; ++depth)
        source += "PASS\nENDIF\n";
    source += "IF A\nENDIF\n";
    Compiler compiler = TestCompiler();
    EXPECT_EQ(CompileTwice(compiler, source), 1);
    EXPECT_TRUE(Lines(compiler).empty());
    // Each block's ENDIF stands after its own PASS: 12 blocks of 20 bytes, then 4 per PASS.
    for (int depth = 1; depth <= 12; ++depth) {
        // From depth 10 on an underscore parts depth and count. Without it the first block at
        // depth 12 would be __IF121, the name of block 21 at depth 1.
        const std::string name =
            depth < 10 ? "__IF" + std::to_string(depth) + "1" : "__IF" + std::to_string(depth) + "_1";
        SCOPED_TRACE(name);
        ASSERT_NE(compiler.FindLabel(name), nullptr);
        // The innermost block closes after one PASS at 240 + 4 = 244, the outermost after twelve
        // at 288. The second block at depth 1 starts there and ends 20 bytes on, at 308.
        EXPECT_EQ(compiler.FindLabel(name)->address, 12 * 20 + 4 * (13 - depth));
    }
    EXPECT_EQ(compiler.FindLabel("__IF12")->address, 12 * 20 + 4 * 12 + 20);
}

TEST(Statement, IfBlocksNestWithoutALimit)
{
    std::string source;
    for (int depth = 0; depth < 1000; ++depth)
        source += "IF A\n";
    for (int depth = 0; depth < 1000; ++depth)
        source += "ENDIF\n";
    Compiler compiler = TestCompiler();
    EXPECT_EQ(CompileTwice(compiler, source), 1);
    EXPECT_TRUE(Lines(compiler).empty());
    // ENDIF writes nothing, so all blocks close at 20000, where the closing jump of 8 bytes
    // stands.
    EXPECT_EQ(compiler.Output().size(), 1000u * 20u + 8u);
    EXPECT_EQ(compiler.FindLabel("__IF1000_1")->address, 1000 * 20);
}

TEST(Statement, ElseAndEndIfNeedAnOpenBlock)
{
    // A stopped pass keeps the code written before the bad statement and adds no closing jump.
    CheckAll({
        {"PASS\nELSE\nPASS\n", "Request 51", DiagnosticLines(2, message::kNoIf, ""), -1},
        {"ENDIF\n", "", DiagnosticLines(1, message::kNoIf, ""), -1},
        {"IF A\nENDIF\nENDIF\n", "Load 2 A; JumpIfZero 20", DiagnosticLines(3, message::kNoIf, ""), -1},
        // A second else jumps to the end again; the else branch stays where the first one put it.
        {"IF A\nELSE\nPASS\nELSE\nPASS\nENDIF\n",
         "Load 2 A; JumpIfZero 28; Jump 44; Request 51; Jump 44; Request 51; Jump 0"},
    });
}

TEST(Statement, GeneratedLabelsMeetUserLabelsOfTheSameName)
{
    // In the first case ENDIF lies at 24, but the jump goes to 20: the first definition of a label
    // wins.
    CheckAll({
        // The user's label comes first, so the IF jumps there.
        {"IF A\n*__IF11\nPASS\nENDIF\n", "Load 2 A; JumpIfZero 20; Request 51; Jump 0"},
        // A jump to a generated label reaches the ENDIF.
        {"GOTO __IF11\nIF A\nPASS\nENDIF\n", "Jump 32; Load 2 A; JumpIfZero 32; Request 51; Jump 0"},
        {"GOTO __SCAN1\nSCAN\nENDSCAN\n", "Jump 28; RobotScanFirst; RobotScanItem 28; RobotScanNext 12; Jump 0"},
    });
}

TEST(Statement, ScanLoops)
{
    // Next jumps back to Item, at 4 in the first case, and not to First; Item leaves to the
    // address after Next, 24. Only one loop of either kind may be open. Item keeps -1 where no end
    // word has set its label.
    CheckAll({
        {"SHELLSCAN\nPASS\nENDSHELLSCAN\n", "ShellScanFirst; ShellScanItem 24; Request 51; ShellScanNext 4; Jump 0"},
        {"SCAN ignored (1+\nPASS\nENDSCAN x\n",
         "RobotScanFirst; RobotScanItem 24; Request 51; RobotScanNext 4; Jump 0"},
        {"SCAN\nENDSCAN\nSHELLSCAN\nENDSHELLSCAN\n", "RobotScanFirst; RobotScanItem 20; RobotScanNext 4; "
                                                     "ShellScanFirst; ShellScanItem 40; ShellScanNext 24; Jump 0"},
        {"SCAN\nSHELLSCAN\n", "RobotScanFirst; RobotScanItem -1", DiagnosticLines(2, message::kScanDuplicated, ""), -1},
        {"SCAN\nSCAN\n", "RobotScanFirst; RobotScanItem -1", DiagnosticLines(2, message::kScanDuplicated, ""), -1},
        {"PASS\nENDSCAN\n", "Request 51", DiagnosticLines(2, message::kNoScan, ""), -1},
        {"ENDSHELLSCAN\n", "", DiagnosticLines(1, message::kNoScan, ""), -1},
        // The other kind's end word does not close a loop, and writes nothing.
        {"SHELLSCAN\nENDSCAN\n", "ShellScanFirst; ShellScanItem -1", DiagnosticLines(2, message::kNoScan, ""), -1},
        {"SCAN\nENDSHELLSCAN\n", "RobotScanFirst; RobotScanItem -1", DiagnosticLines(2, message::kNoScan, ""), -1},
    });
}

TEST(Statement, Assignments)
{
    const std::string longName(100, 'Q');
    // The target's name runs to the first blank, so LET X=1 stores into a variable called X=1,
    // while the value still begins after the equals sign. Without that sign the pass stops.
    CheckAll({
        {"LET X = Y + 1\n", "Load 2 Y; Apply 11 1 1.0; Store X; Jump 0"},
        {"LET X = -1\n", "Load 1 -1.0; Store X; Jump 0"},
        {"LET X=1\n", "Load 1 1.0; Store X=1; Jump 0"},
        {"LET AREAWIDTH = 3\n", "Load 1 3.0; Store AREAWIDTH; Jump 0"},
        {"LET X = X + 1\n", "Load 2 X; Apply 11 1 1.0; Store X; Jump 0"},
        {"LET " + longName + " = " + longName + " + 1\n",
         "Load 2 " + longName + "; Apply 11 1 1.0; Store " + longName + "; Jump 0"},
        {"LET X\n", "", DiagnosticLines(1, message::kCharacterError, "X"), -1},
        {"LET X 1 \n", "", DiagnosticLines(1, message::kCharacterError, "X 1 "), -1},
    });
}

TEST(Statement, AssignmentNumbersTheExpressionBeforeTheTarget)
{
    Compiler compiler = TestCompiler();
    // The expression is compiled before the target gets its number, so Y is 0 and X is 1. Entry 0
    // of the table is already taken, which puts them at index 1 and 2.
    compiler.CompileText("LET X = Y + 1\n");
    EXPECT_EQ(compiler.Variables()[1].name, "Y");
    EXPECT_EQ(compiler.Variables()[1].number, 0);
    EXPECT_EQ(compiler.Variables()[2].name, "X");
    EXPECT_EQ(compiler.Variables()[2].number, 1);
}

TEST(Statement, TraceJumpAndRequestStatements)
{
    // The operand of Trace is the source line. A star alone or followed by a blank makes a label
    // with an empty name, which GOTO without an argument finds. An unresolved label gives -1 but
    // does not stop the pass: the closing jump is still written.
    CheckAll({
        {"PASS\nPASS\nPRINT A+1\n", "Request 51; Request 51; Load 2 A; Apply 11 1 1.0; Trace 3; Jump 0"},
        {"PASS\n", "Request 51; Jump 0"},
        {"FIRE 10\n", "Load 1 10.0; Request 50; Jump 0"},
        {"FIRE(10)\n", "Load 1 10.0; Request 50; Jump 0"},
        {"fire 10\n", "Load 1 10.0; Request 50; Jump 0"},
        {"  FIRE\t 10\n", "Load 1 10.0; Request 50; Jump 0"},
        {"*TOP\nPASS\nGOTO TOP\n", "Request 51; Jump 0; Jump 0"},
        {"GOTO END\nPASS\n*END\n", "Jump 12; Request 51; Jump 0"},
        {"*\nGOTO\n", "Jump 0; Jump 0"},
        {"* NAME\nPASS\nGOTO\n", "Request 51; Jump 0; Jump 0"},
        {"*A\nPASS\n*A\nGOTO A\n", "Request 51; Jump 0; Jump 0"},
        // The label name is the whole argument, blanks at its end included.
        {"*TOP\nGOTO TOP \n", "Jump -1; Jump 0", DiagnosticLines(2, message::kUnresolvedLabel, "TOP "), -1},
    });
}

TEST(Statement, UndefinedStatementWordsStopThePass)
{
    // A remark needs its # in the first column; after a blank, #X is read as a statement word. F:
    // is a function and cannot begin a statement.
    CheckAll({
        {"PASS\nFOO 1\nPASS\n", "Request 51", DiagnosticLines(2, message::kUndefinedCommand, "FOO"), -1},
        {" #X\n", "", DiagnosticLines(1, message::kUndefinedCommand, "#X"), -1},
        {"F: 1\n", "", DiagnosticLines(1, message::kUndefinedCommand, "F:"), -1},
        // The argument is taken from the line: here the statement word is not skipped.
        {"(FIRE 10\n", "Load 2 FIRE10; Request 50; Jump 0"},
    });
}

TEST(Statement, NumbersFourAndSevenAreOrdinaryRequests)
{
    // 4 and 7 lie between the loop numbers 3 and 5, 6 and 8, but get no special treatment: each is
    // written as the instruction word itself, after its argument if there is one.
    Compiler compiler(Compiler::DictionaryText{"SHELLITEM 4\nROBOTITEM 7\n"});
    EXPECT_EQ(CompileTwice(compiler, "SHELLITEM 1\nROBOTITEM\n"), 1);
    std::vector<std::uint8_t> expected;
    PutWord(expected, 26);
    PutWord(expected, 1);
    PutDouble(expected, 1.0);
    PutWord(expected, 4);
    PutWord(expected, 7);
    PutWord(expected, 1);
    PutWord(expected, 0);
    EXPECT_EQ(compiler.Output(), expected);
}

}  // namespace
}  // namespace wyrmeld::test_support
