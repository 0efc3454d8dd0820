// The `wyrmeld compile` contract: output names, formats, statuses and the
// dictionary lookup, checked by running the built tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/directories.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using wyrmeld::test_support::ReadText;
using wyrmeld::test_support::RunTool;
using wyrmeld::test_support::ToolRun;
using wyrmeld::test_support::WorkingDirectory;
using wyrmeld::test_support::WriteText;

// Checks the compile command from outside: a test writes source files into a temporary folder,
// runs the tool there through the fixture, then compares exit status, both output streams and the
// bytes left on disk. Expected programs are assembled byte by byte with the small helpers below,
// so they do not depend on the compiler's own writer. The tests tell three statuses apart: 0 for
// success, 1 when the compile or the writing of its map reports a failure, and 2 when the
// arguments or the input are refused before compiling.
const fs::path kShippedDictionary = fs::path(WYRMELD_DATA_DIR) / "Tavrin10.GOD";

// Program words as little-endian bytes.
void PutWord(std::string& bytes, std::int32_t word)
{
    // The lowest byte goes first, so 50 becomes 32 00 00 00 in hex. Converting to unsigned first
    // keeps the shift a plain bit move for negative words too.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(static_cast<std::uint32_t>(word) >> shift));
}

void PutDouble(std::string& bytes, double value)
{
    std::uint64_t bits = 0;
    // Copying the bytes gives the exact bit pattern; a cast would convert 90.0 to the integer 90
    // instead. With the loop below, 90.0 is stored as 00 00 00 00 00 80 56 40.
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8)
        bytes.push_back(static_cast<char>(bits >> shift));
}

// "FIRE 90" with the shipped dictionary: Load 90.0, request 50, Jump 0.
std::string FireNinetyProgram()
{
    // The program is 28 bytes long: FIRE 90 takes the first 20 (two words, one double, one word)
    // and the closing jump takes the last 8. The source map test relies on the same 0 to 20 range.
    std::string bytes;
    PutWord(bytes, 26);
    PutWord(bytes, 1);
    PutDouble(bytes, 90.0);
    // The request number comes from the dictionary entry, not from the command's spelling: a
    // dictionary holding BANG 50 makes BANG 90 compile to these same bytes.
    PutWord(bytes, 50);
    // A program ends with a jump back to address 0, even when the source has no GOTO.
    PutWord(bytes, 1);
    PutWord(bytes, 0);
    return bytes;
}

// Every test runs the tool in a fresh working directory.
class CompileCommand : public ::testing::Test {
protected:
    // Gives the test's own view of a file that the tool is told about by its bare relative name;
    // both must lead to the same place.
    fs::path Path(std::string_view name) const { return directory_.Path() / name; }

    // Puts the subcommand in front of the arguments and adds nothing else. In particular it passes
    // no dictionary, so a test that omits --dictionary exercises the tool's own lookup.
    ToolRun Compile(const std::vector<std::string>& args) const
    {
        std::vector<std::string> words = {"compile"};
        words.insert(words.end(), args.begin(), args.end());
        return RunTool(words);
    }

    // GoogleTest builds a new fixture object for each test, so no file from one test can be seen
    // by another.
    WorkingDirectory directory_;
};

TEST_F(CompileCommand, ASuccessfulCompileWritesTheProgramNextToTheSourceAndSaysNothing)
{
    struct Case {
        std::string source;
        std::string output;
    };
    // The output name is cut at the first dot after a leading one, not at the last: spin.v2.dna
    // gives spin.kvo, and .x.dna loses its leading dot and gives x.kvo. A name without a dot just
    // gains the extension.
    const std::vector<Case> cases = {
        {"robots/spin.v2.dna", "robots/spin.kvo"},
        {"robots/.x.dna", "robots/x.kvo"},
        {"plain.dna", "plain.kvo"},
        {"noext", "noext.kvo"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        WriteText(Path(test.source), "# new variables are not reported\nLET A = 1\nFIRE 90\n");
        const ToolRun run = Compile({"--dictionary", kShippedDictionary.string(), test.source});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(fs::exists(Path(test.output)));
    }
    // The lower-case command must give the same bytes as FIRE 90, so command lookup ignores case.
    WriteText(Path("fire.dna"), "fire 90\n");
    EXPECT_EQ(Compile({"--dictionary", kShippedDictionary.string(), "fire.dna"}).status, 0);
    EXPECT_EQ(ReadText(Path("fire.kvo")), FireNinetyProgram());
}

TEST_F(CompileCommand, DashOWritesTheGivenFileOnly)
{
    WriteText(Path("robots/fire.dna"), "FIRE 90\n");
    const ToolRun run = Compile({"--dictionary", kShippedDictionary.string(), "-o", "out/prog.bin", "robots/fire.dna"});
    // The output folder does not exist: the compiler's own diagnostic.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "LINE:   0\nMESSAGE:KVOファイルを開けません\nNOTE:   out/prog.bin\n\n");
    fs::create_directories(Path("out"));
    // The same compile succeeds once the folder exists, here with the two options in the other
    // order.
    EXPECT_EQ(Compile({"-o", "out/prog.bin", "--dictionary", kShippedDictionary.string(), "robots/fire.dna"}).status,
              0);
    EXPECT_EQ(ReadText(Path("out/prog.bin")), FireNinetyProgram());
    // The default output beside the source must not appear after either run: -o replaces it rather
    // than adding a second copy.
    EXPECT_FALSE(fs::exists(Path("robots/fire.kvo")));
}

TEST_F(CompileCommand, BlockFormatPrintsTheLinesAsTheWindowShowsThem)
{
    WriteText(Path("bad.dna"), "LET X = *\nFOO 1\n");
    const ToolRun run = Compile({"--dictionary", kShippedDictionary.string(), "bad.dna"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "LINE:   1\nMESSAGE:演算子の前に値がありません\nNOTE:   *\n\n"
                       "LINE:   2\nMESSAGE:未定義のコマンドです\nNOTE:   FOO\n\n");
    EXPECT_EQ(run.err, "");
    const ToolRun explicitBlock =
        Compile({"--format", "block", "--dictionary", kShippedDictionary.string(), "bad.dna"});
    // Naming the block format must change nothing, which makes it the default.
    EXPECT_EQ(explicitBlock.out, run.out);
}

TEST_F(CompileCommand, GnuFormatPrintsOneLinePerDiagnostic)
{
    WriteText(Path("robots/bad.dna"), "LET X = *\nENDSCAN\n");
    const ToolRun run = Compile({"--format", "gnu", "--dictionary", kShippedDictionary.string(), "robots/bad.dna"});
    EXPECT_EQ(run.status, 1);
    // The path is printed as given, folder included. ENDSCAN has no word to quote, so its line
    // still ends with a colon and a space.
    EXPECT_EQ(run.out,
              "robots/bad.dna:1: error: 演算子の前に値がありません (there is no value before the operator): *\n"
              "robots/bad.dna:2: error: SCANが在りません (there is no SCAN): \n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CompileCommand, AnExpressionErrorStillWritesTheWholeProgram)
{
    WriteText(Path("warn.dna"), "PRINT A>=1\nFIRE 90\n");
    const ToolRun run = Compile({"--dictionary", kShippedDictionary.string(), "--format", "gnu", "warn.dna"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "warn.dna:1: error: 演算子の前に値がありません (there is no value before the operator): >=\n");
    const std::string program = ReadText(Path("warn.kvo"));
    // The last 28 bytes are FIRE 90 (20) and the closing jump (8), which leaves 20 for the faulty
    // PRINT line. Its code stays in the program although the status is 1.
    EXPECT_EQ(program.size(), 12u + 8u + 20u + 8u);
    // The explicit length 8 is needed because the literal contains zero bytes; without it the
    // string would end after the first byte.
    EXPECT_EQ(program.substr(program.size() - 8), std::string("\x01\0\0\0\0\0\0\0", 8));
}

TEST_F(CompileCommand, TheSecondPassResolvesForwardJumps)
{
    WriteText(Path("jump.dna"), "GOTO END\nPASS\n*END\n");
    EXPECT_EQ(Compile({"--dictionary", kShippedDictionary.string(), "jump.dna"}).status, 0);
    std::string expected;
    PutWord(expected, 1);
    // The jump target is a byte address: GOTO takes 8 bytes and PASS 4, so END lies at 12, where
    // the closing jump starts. The label itself emits nothing.
    PutWord(expected, 12);
    PutWord(expected, 51);
    PutWord(expected, 1);
    PutWord(expected, 0);
    EXPECT_EQ(ReadText(Path("jump.kvo")), expected);
}

TEST_F(CompileCommand, TheDictionaryIsTakenFromTheWorkingDirectoryFirst)
{
    // The local file defines only BANG, so a compile that succeeds must have read it and not the
    // shipped dictionary.
    WriteText(Path("Tavrin10.GOD"), "BANG 50\n");
    WriteText(Path("bang.dna"), "BANG 90\n");
    EXPECT_EQ(Compile({"bang.dna"}).status, 0);
    EXPECT_EQ(ReadText(Path("bang.kvo")), FireNinetyProgram());
    // --dictionary wins over the working directory.
    WriteText(Path("other.god"), "FIRE 50\n");
    const ToolRun run = Compile({"--dictionary", "other.god", "bang.dna"});
    EXPECT_EQ(run.status, 1);
    // BANG is unknown although the local dictionary still defines it: the given dictionary
    // replaces the local one and is not merged with it.
    EXPECT_EQ(run.out, "LINE:   1\nMESSAGE:未定義のコマンドです\nNOTE:   BANG\n\n");
}

TEST_F(CompileCommand, WithoutALocalDictionaryTheShippedOneIsUsed)
{
    WriteText(Path("fire.dna"), "FIRE 90\n");
    // The fresh directory holds no Tavrin10.GOD and no option names one, so the tool has to find
    // the shipped file by itself.
    const ToolRun run = Compile({"fire.dna"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadText(Path("fire.kvo")), FireNinetyProgram());
}

TEST_F(CompileCommand, UnusableInputsAndBadUsageGiveStatusTwoAndOneLine)
{
    // This source is valid, so in the cases that name it the failure can come only from the other
    // arguments.
    WriteText(Path("fire.dna"), "FIRE 90\n");
    // A folder with a source's name exists but cannot be read as a file, unlike missing.dna, which
    // is not there at all.
    fs::create_directories(Path("folder.dna"));
    struct Case {
        std::vector<std::string> args;
        std::string mentions;  // the error line names this
    };
    const std::vector<Case> cases = {
        {{"--dictionary", "missing.god", "fire.dna"}, "missing.god"},
        {{"missing.dna"}, "missing.dna"},
        {{"folder.dna"}, "folder.dna"},
        {{}, "SOURCE"},
        {{"fire.dna", "other.dna"}, "other.dna"},
        {{"--bogus", "fire.dna"}, "--bogus"},
        {{"--format", "xml", "fire.dna"}, "xml"},
        {{"fire.dna", "-o"}, "-o"},
        {{"fire.dna", "--dictionary"}, "--dictionary"},
        {{"fire.dna", "--format"}, "--format"},
    };
    for (const Case& test : cases) {
        std::string joined;
        for (const std::string& arg : test.args)
            joined += arg + " ";
        SCOPED_TRACE(joined);
        const ToolRun run = Compile(test.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // This must come before the newline check: on an empty string both find and size() - 1
        // give npos, and the comparison would pass.
        ASSERT_FALSE(run.err.empty());
        // The first newline being the last character means exactly one complete line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
        EXPECT_NE(run.err.find(test.mentions), std::string::npos);
    }
    // Nothing was compiled.
    EXPECT_FALSE(fs::exists(Path("fire.kvo")));
    // Refused sources must not leave an empty output behind either.
    EXPECT_FALSE(fs::exists(Path("missing.kvo")));
    EXPECT_FALSE(fs::exists(Path("folder.kvo")));
}

// The output is opened before the source is read: an output that is the
// source itself would empty it, so the tool refuses.
TEST_F(CompileCommand, AnOutputThatWouldOverwriteTheSourceIsRefused)
{
    struct Case {
        std::vector<std::string> args;
        std::string source;
    };
    // The first two sources already end in .kvo, so their default output is the source itself. The
    // last case spells the same file differently, so comparing the two paths as text would not be
    // enough.
    const std::vector<Case> cases = {
        {{"prog.kvo"}, "prog.kvo"},
        {{"robots/prog.kvo"}, "robots/prog.kvo"},
        {{"-o", "fire.dna", "fire.dna"}, "fire.dna"},
        {{"-o", "./robots/../fire.dna", "fire.dna"}, "fire.dna"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.args.back());
        WriteText(Path(test.source), "FIRE 90\n");
        // On POSIX systems a path through robots/.. resolves only if robots exists, and one case
        // depends on that.
        fs::create_directories(Path("robots"));
        std::vector<std::string> args = {"--dictionary", kShippedDictionary.string()};
        args.insert(args.end(), test.args.begin(), test.args.end());
        const ToolRun run = Compile(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
        EXPECT_NE(run.err.find(test.source), std::string::npos);
        EXPECT_EQ(ReadText(Path(test.source)), "FIRE 90\n");
    }
}

TEST_F(CompileCommand, MapWritesASourceMapBesideTheProgramAndLeavesItsBytesAlone)
{
    WriteText(Path("robots/fire.dna"), "# aim\n*TOP\nFIRE 90\nGOTO TOP\n");
    fs::create_directories(Path("out"));
    ASSERT_EQ(Compile({"--dictionary", kShippedDictionary.string(), "robots/fire.dna"}).status, 0);
    // Kept in memory because the first case below writes robots/fire.kvo again.
    const std::string plain = ReadText(Path("robots/fire.kvo"));
    EXPECT_FALSE(fs::exists(Path("robots/fire.kvo.map")));

    struct Case {
        std::vector<std::string> args;
        std::string program;
        // The name is relative to the map's own folder, so a map in out/ refers to
        // ../robots/fire.dna.
        std::string source;  // as the map names it
    };
    const std::vector<Case> cases = {
        {{"--map", "robots/fire.dna"}, "robots/fire.kvo", "fire.dna"},
        {{"-o", "out/fire.kvo", "robots/fire.dna", "--map"}, "out/fire.kvo", "../robots/fire.dna"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.program);
        std::vector<std::string> args = {"--dictionary", kShippedDictionary.string()};
        args.insert(args.end(), test.args.begin(), test.args.end());
        const ToolRun run = Compile(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_EQ(ReadText(Path(test.program)), plain);
        const std::string map = ReadText(Path(test.program + ".map"));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(map.rfind("{\n \"format\": \"wyrmeld-source-map\",\n \"version\": 1,\n", 0), 0u) << map;
        EXPECT_NE(map.find("\"source\": \"" + test.source + "\""), std::string::npos) << map;
        EXPECT_NE(map.find("{\"name\":\"TOP\",\"address\":0}"), std::string::npos) << map;
        EXPECT_NE(map.find("{\"start\":0,\"end\":20,\"line\":3}"), std::string::npos) << map;
    }
}

TEST_F(CompileCommand, AMapThatCannotBeWrittenIsAFailureThatKeepsTheProgram)
{
    WriteText(Path("fire.dna"), "FIRE 90\n");
    // A folder at the map's path makes opening it for writing fail, while fire.kvo can still be
    // written.
    fs::create_directories(Path("fire.kvo.map"));
    const ToolRun run = Compile({"--dictionary", kShippedDictionary.string(), "--map", "fire.dna"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "wyrmeld compile: cannot write source map 'fire.kvo.map': Is a directory\n");
    EXPECT_EQ(ReadText(Path("fire.kvo")), FireNinetyProgram());
}

TEST_F(CompileCommand, HelpDescribesTheCommand)
{
    // Help needs no SOURCE, and it goes to standard output with status 0, unlike the usage errors.
    const ToolRun run = Compile({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(
                  "usage: wyrmeld compile [--dictionary FILE] [-o OUT] [--format gnu|block|json] [--warnings] [--map] "
                  "SOURCE"),
              std::string::npos);
    EXPECT_EQ(run.err, "");
}

}  // namespace
