// Sources and dictionaries a hostile player could hand the compiler: lines
// far beyond the 254- and 126-character pieces, names as long as a line can
// hold, nesting in the thousands, and files that are directories.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "tests/limits/limits_support.h"

namespace wyrmeld::test_support {
namespace {

// The numbers return in the expected images: PASS writes 51, FIRE 50, PRINT 400, and a call of F:
// carries 200.
constexpr std::string_view kDictionary = "GOTO 1\n"
                                         "IF 2\n"
                                         "LET 20\n"
                                         "ELSE 60\n"
                                         "ENDIF 61\n"
                                         "PRINT 400\n"
                                         "FIRE 50\n"
                                         "PASS 51\n"
                                         "@F: 200\n";

Compiler MakeCompiler(std::string_view dictionary = kDictionary)
{
    return Compiler(Compiler::DictionaryText{dictionary});
}

// Both passes, as the window runs them; the second pass's result.
int CompileTwice(Compiler& compiler, std::string_view source) { return compiler.CompileTextTwice(source); }

struct Expected {
    std::int32_t line;
    std::string_view message;
    std::string note;
};

void ExpectOnlyDiagnostic(const Compiler& compiler, const Expected& expected)
{
    const std::vector<Diagnostic>& records = compiler.DiagnosticRecords();
    // Fatal, since records[0] needs a record. It ends only this helper, and the calling test goes
    // on.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].line, expected.line);
    EXPECT_EQ(records[0].message, expected.message);
    EXPECT_EQ(records[0].note, expected.note);
}

// Each word becomes four bytes, lowest first, whatever the host's order: 400 is 0x190 and gives 90
// 01 00 00. The unsigned cast lets a negative word shift as its two's complement.
std::vector<std::uint8_t> Words(std::initializer_list<std::int32_t> words)
{
    std::vector<std::uint8_t> bytes;
    for (std::int32_t word : words) {
        const auto bits = static_cast<std::uint32_t>(word);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return bytes;
}

// The eight bytes of a double, lowest first like Words: 1.0 is 0x3FF0000000000000 and gives six
// zero bytes, then F0 3F.
std::vector<std::uint8_t> Constant(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<std::uint8_t> bytes;
    for (int shift = 0; shift < 64; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    return bytes;
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> left, const std::vector<std::uint8_t>& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// A missing label gives -2, which no test expects as an address, so the comparison fails instead
// of reading through null.
std::int32_t AddressOf(const Compiler& compiler, const std::string& label)
{
    const LabelEntry* entry = compiler.FindLabel(label);
    return entry != nullptr ? entry->address : -2;
}

TEST(SourceLimits, AVeryLongLineIsCompiledAsPiecesOf254)
{
    // One line of 400 pieces, each a statement of its own, then a bad line
    // that shows how many lines were counted.
    const std::string piece = "PASS" + std::string(250, ' ');
    std::string line;
    for (int count = 0; count < 400; ++count)
        line += piece;
    Compiler compiler = MakeCompiler();
    EXPECT_EQ(CompileTwice(compiler, line + "\nFOO\n"), -1);
    // Each piece counts as a line: the 400 of them take 1 to 400, so FOO, on the second line of
    // the text, is reported at 401.
    ExpectOnlyDiagnostic(compiler, {401, message::kUndefinedCommand, "FOO"});
    std::vector<std::uint8_t> expected;
    for (int count = 0; count < 400; ++count)
        expected = expected + Words({51});
    // The failed pass keeps what it wrote, without the closing 1, 0 that ends the images of the
    // successful ones.
    EXPECT_EQ(compiler.Output(), expected);
}

TEST(SourceLimits, AStatementWordLongerThanAPieceIsCutAtThePiece)
{
    Compiler compiler = MakeCompiler();
    EXPECT_EQ(CompileTwice(compiler, std::string(100000, 'W') + "\n"), -1);
    // The text holds 394 pieces, yet there is one record: the first unknown word ends the pass,
    // and its note is that piece, not the whole word.
    ExpectOnlyDiagnostic(compiler, {1, message::kUndefinedCommand, std::string(254, 'W')});
    EXPECT_TRUE(compiler.Output().empty());
}

TEST(SourceLimits, LabelsAndVariablesAsLongAsALineCanHold)
{
    const std::string label(249, 'L');  // "GOTO " and the name fill the 254 characters
    const std::string variable(240, 'V');
    const std::string source =
        "PASS\n*" + label + "\nLET " + variable + " = 1\nPRINT " + variable + "\nGOTO " + label + "\n";
    ASSERT_EQ(("GOTO " + label).size(), 254u);
    Compiler compiler = MakeCompiler();
    EXPECT_EQ(CompileTwice(compiler, source), 1);
    EXPECT_TRUE(compiler.DiagnosticRecords().empty());
    // The label follows PASS, whose one word fills bytes 0 to 3.
    EXPECT_EQ(AddressOf(compiler, label), 4);
    ASSERT_EQ(compiler.Variables().Size(), 1u);
    // LET: Load 1.0, Store 0; PRINT: Load variable 0, Trace 4; GOTO: Jump 4.
    const std::vector<std::uint8_t> expected =
        Words({51, 26, 1}) + Constant(1.0) + Words({20, 0, 26, 2, 0, 400, 4, 1, 4, 1, 0});
    // In the words above, the 4 after 400 is PRINT's source line, the 4 after 1 is the label's
    // address, and the final 1, 0 is a jump to the start that the compiler adds.
    EXPECT_EQ(compiler.Output(), expected);
}

TEST(SourceLimits, IfBlocksNestTwentyThousandDeep)
{
    constexpr int kDepth = 20000;
    std::string source;
    for (int depth = 0; depth < kDepth; ++depth)
        source += "IF A\n";
    for (int depth = 0; depth < kDepth; ++depth)
        source += "ELSE\nENDIF\n";
    Compiler compiler = MakeCompiler();
    EXPECT_EQ(CompileTwice(compiler, source), 1);
    EXPECT_TRUE(compiler.DiagnosticRecords().empty());
    // Each IF writes Load A and JumpIfZero (20 bytes), each ELSE a Jump (8).
    EXPECT_EQ(compiler.Output().size(), kDepth * 20u + kDepth * 8u + 8u);
    // The innermost ELSE comes after 20000 IFs of 20 bytes, and its branch starts behind its own
    // 8-byte jump: 400000 + 8. That branch is empty, so the ENDIF has the same address.
    EXPECT_EQ(AddressOf(compiler, "__IF" + std::to_string(kDepth) + "_1"), kDepth * 20 + 8);
    EXPECT_EQ(AddressOf(compiler, "__ENDIF" + std::to_string(kDepth) + "_1"), kDepth * 20 + 8);
    // The outermost block closes last, behind all the ELSE jumps: 20000 * 28 = 560000. Its labels
    // have no underscore, unlike those of the deepest block.
    EXPECT_EQ(AddressOf(compiler, "__IF11"), kDepth * 28);
    EXPECT_EQ(AddressOf(compiler, "__ENDIF11"), kDepth * 28);
}

TEST(SourceLimits, ThousandsOfUnclosedIfBlocksEndThePassWithOneMessage)
{
    std::string source;
    for (int depth = 0; depth < 30000; ++depth)
        source += "IF A\n";
    Compiler compiler = MakeCompiler();
    EXPECT_EQ(CompileTwice(compiler, source), -1);
    // All 30000 blocks are open at the end, but the one record names the last source line.
    ExpectOnlyDiagnostic(compiler, {30000, message::kNoEndIf, "IF"});
}

// "PRINT " and 61 calls inside each other: 250 characters.
std::string DeepCall()
{
    std::string source = "PRINT ";
    for (int call = 0; call < 61; ++call)
        source += "F:(";
    return source + "1" + std::string(61, ')');
}

TEST(SourceLimits, GroupsAndCallsAsDeepAsALineCanHoldWriteOneFramePerLevel)
{
    // The first "(" of a text opens no level; each one after it pushes a
    // group frame.
    std::vector<std::uint8_t> groups;
    // The frames are written from the outside in, before the constant, and the closing 28s follow
    // it, so the image mirrors the source.
    for (int level = 0; level < 123; ++level)
        groups = groups + Words({27, 255, 15});
    groups = groups + Words({26, 1}) + Constant(1.0);
    for (int level = 0; level < 123; ++level)
        groups = groups + Words({28});
    std::vector<std::uint8_t> calls;
    for (int call = 0; call < 61; ++call)
        calls = calls + Words({27, 3, 200});
    calls = calls + Words({26, 1}) + Constant(1.0);
    for (int call = 0; call < 61; ++call)
        calls = calls + Words({28});

    struct Case {
        const char* name;
        std::string source;
        std::vector<std::uint8_t> expression;
    };
    // The groups have one ) fewer than (, since the first ( opens no level, and they fill the
    // piece exactly: 6 + 124 + 1 + 123 = 254.
    const Case cases[] = {
        {"123 groups", "PRINT " + std::string(124, '(') + "1" + std::string(123, ')'), groups},
        {"61 calls", DeepCall(), calls},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A longer line would be cut into pieces and no longer test depth.
        ASSERT_LE(test.source.size(), 254u);
        Compiler compiler = MakeCompiler();
        EXPECT_EQ(CompileTwice(compiler, test.source + "\n"), 1);
        EXPECT_TRUE(compiler.DiagnosticRecords().empty());
        EXPECT_EQ(compiler.Output(), test.expression + Words({400, 1, 1, 0}));
    }
}

TEST(SourceLimits, DeepGroupsAndCallsLeftOpenAreReported)
{
    // In the first text 125 opening marks make 124 levels for 122 closing ones, so two stay open;
    // the second lacks its last ).
    const std::string sources[] = {
        "PRINT " + std::string(125, '(') + "1" + std::string(122, ')'),
        DeepCall().substr(0, DeepCall().size() - 1),
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        Compiler compiler = MakeCompiler();
        // A trace whose expression fails is recorded and the pass goes on.
        EXPECT_EQ(CompileTwice(compiler, source + "\nPASS\n"), 1);
        ExpectOnlyDiagnostic(compiler, {1, message::kNoMatchingParenthesis, ""});
    }
}

TEST(SourceLimits, ADictionaryLineFarBeyond126CharactersIsReadInPieces)
{
    // A thousand pieces of 126 characters: each one is a word without a
    // number, so it takes the number of the line above.
    std::string dictionary = "FIRE 50\n";
    // The number is handed down a chain: the first piece takes 50 from FIRE, the next takes it
    // from that piece, and so on to the last.
    for (int piece = 0; piece < 1000; ++piece)
        dictionary += std::string(126, 'X');
    dictionary += "\n";
    Compiler compiler = MakeCompiler(dictionary);
    EXPECT_EQ(compiler.Commands().Size(), 1001u);
    // The thousand entries share name and number, so it does not matter which one the lookup
    // finds.
    EXPECT_EQ(CompileTwice(compiler, std::string(126, 'X') + " 7\n"), 1);
    EXPECT_EQ(compiler.Output(), Words({26, 1}) + Constant(7.0) + Words({50, 1, 0}));
}

TEST(SourceLimits, DirectoriesAreNeitherSourcesNorOutputsNorDictionaries)
{
    ScratchDirectory directory;
    const std::string folder = (directory.Path() / "robot.dna").string();
    std::filesystem::create_directories(folder);
    const std::string source = directory.Write("good.dna", "PASS\n");
    const std::string output = directory.File("good.kvo");

    Compiler compiler = MakeCompiler();
    EXPECT_EQ(compiler.Compile(folder, output), -1);
    ExpectOnlyDiagnostic(compiler, {0, message::kSourceNotOpened, folder});
    EXPECT_EQ(compiler.Compile(source, folder), -1);
    // Still a single record: the second Compile dropped the one left by the first.
    ExpectOnlyDiagnostic(compiler, {0, message::kOutputNotOpened, folder});

    // A dictionary that cannot be read is not reported by itself: the command list stays empty,
    // and the first statement word then fails.
    Compiler empty(folder);
    EXPECT_EQ(empty.Commands().Size(), 0u);
    EXPECT_EQ(empty.Compile(source, output), -1);
    ExpectOnlyDiagnostic(empty, {1, message::kUndefinedCommand, "PASS"});
}

}  // namespace
}  // namespace wyrmeld::test_support
