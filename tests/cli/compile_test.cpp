// The `wyrmeld compile` contract: output names, formats, statuses and the
// dictionary lookup, checked by running the built tool.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kShippedDictionary = fs::path(WYRMELD_DATA_DIR) / "Tavrin10.GOD";

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string Quoted(std::string_view word)
{
    std::string quoted = "'";
    for (const char character : word) {
        if (character == '\'')
            quoted += "'\\''";
        else
            quoted += character;
    }
    return quoted + "'";
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Program words as little-endian bytes.
void PutWord(std::string& bytes, std::int32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(static_cast<std::uint32_t>(word) >> shift));
}

void PutDouble(std::string& bytes, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8)
        bytes.push_back(static_cast<char>(bits >> shift));
}

// "FIRE 90" with the shipped dictionary: Load 90.0, request 50, Jump 0.
std::string FireNinetyProgram()
{
    std::string bytes;
    PutWord(bytes, 26);
    PutWord(bytes, 1);
    PutDouble(bytes, 90.0);
    PutWord(bytes, 50);
    PutWord(bytes, 1);
    PutWord(bytes, 0);
    return bytes;
}

class CompileCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = fs::temp_directory_path() / ("wyrmeld-compile-cli-" + std::string(info->name()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(directory_, error);
    }

    fs::path Path(std::string_view name) const { return directory_ / name; }

    // Runs the tool in the test's directory.
    ToolRun Compile(const std::vector<std::string>& args) const
    {
        std::string command = "cd " + Quoted(directory_.string()) + " && " + Quoted(WYRMELD_BINARY) + " compile";
        for (const std::string& arg : args)
            command += " " + Quoted(arg);
        command += " >" + Quoted(Path(".out").string()) + " 2>" + Quoted(Path(".err").string());
        const int raw = std::system(command.c_str());
        ToolRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = ReadFile(Path(".out"));
        run.err = ReadFile(Path(".err"));
        fs::remove(Path(".out"));
        fs::remove(Path(".err"));
        return run;
    }

    fs::path directory_;
};

TEST_F(CompileCommand, ASuccessfulCompileWritesTheProgramNextToTheSourceAndSaysNothing)
{
    struct Case {
        std::string source;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"robots/spin.v2.dna", "robots/spin.kvo"},
        {"robots/.x.dna", "robots/x.kvo"},
        {"plain.dna", "plain.kvo"},
        {"noext", "noext.kvo"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        WriteFile(Path(test.source), "# new variables are not reported\nLET A = 1\nFIRE 90\n");
        const ToolRun run = Compile({"--dictionary", kShippedDictionary.string(), test.source});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(fs::exists(Path(test.output)));
    }
    WriteFile(Path("fire.dna"), "fire 90\n");
    EXPECT_EQ(Compile({"--dictionary", kShippedDictionary.string(), "fire.dna"}).status, 0);
    EXPECT_EQ(ReadFile(Path("fire.kvo")), FireNinetyProgram());
}

TEST_F(CompileCommand, DashOWritesTheGivenFileOnly)
{
    WriteFile(Path("robots/fire.dna"), "FIRE 90\n");
    const ToolRun run = Compile({"--dictionary", kShippedDictionary.string(), "-o", "out/prog.bin", "robots/fire.dna"});
    // The output folder does not exist: the compiler's own diagnostic.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "LINE:   0\nMESSAGE:KVOファイルを開けません\nNOTE:   out/prog.bin\n\n");
    fs::create_directories(Path("out"));
    EXPECT_EQ(Compile({"-o", "out/prog.bin", "--dictionary", kShippedDictionary.string(), "robots/fire.dna"}).status, 0);
    EXPECT_EQ(ReadFile(Path("out/prog.bin")), FireNinetyProgram());
    EXPECT_FALSE(fs::exists(Path("robots/fire.kvo")));
}

TEST_F(CompileCommand, BlockFormatPrintsTheLinesAsTheWindowShowsThem)
{
    WriteFile(Path("bad.dna"), "LET X = *\nFOO 1\n");
    const ToolRun run = Compile({"--dictionary", kShippedDictionary.string(), "bad.dna"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "LINE:   1\nMESSAGE:演算子の前に値がありません\nNOTE:   *\n\n"
              "LINE:   2\nMESSAGE:未定義のコマンドです\nNOTE:   FOO\n\n");
    EXPECT_EQ(run.err, "");
    const ToolRun explicitBlock = Compile({"--format", "block", "--dictionary", kShippedDictionary.string(), "bad.dna"});
    EXPECT_EQ(explicitBlock.out, run.out);
}

TEST_F(CompileCommand, GnuFormatPrintsOneLinePerDiagnostic)
{
    WriteFile(Path("robots/bad.dna"), "LET X = *\nENDSCAN\n");
    const ToolRun run = Compile({"--format", "gnu", "--dictionary", kShippedDictionary.string(), "robots/bad.dna"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "robots/bad.dna:1: error: 演算子の前に値がありません (no value before the operator): *\n"
              "robots/bad.dna:2: error: SCANが在りません (there is no SCAN): \n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CompileCommand, AnExpressionErrorStillWritesTheWholeProgram)
{
    WriteFile(Path("warn.dna"), "PRINT A>=1\nFIRE 90\n");
    const ToolRun run = Compile({"--dictionary", kShippedDictionary.string(), "--format", "gnu", "warn.dna"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "warn.dna:1: error: 演算子の前に値がありません (no value before the operator): >=\n");
    const std::string program = ReadFile(Path("warn.kvo"));
    EXPECT_EQ(program.size(), 12u + 8u + 20u + 8u);
    EXPECT_EQ(program.substr(program.size() - 8), std::string("\x01\0\0\0\0\0\0\0", 8));
}

TEST_F(CompileCommand, TheSecondPassResolvesForwardJumps)
{
    WriteFile(Path("jump.dna"), "GOTO END\nPASS\n*END\n");
    EXPECT_EQ(Compile({"--dictionary", kShippedDictionary.string(), "jump.dna"}).status, 0);
    std::string expected;
    PutWord(expected, 1);
    PutWord(expected, 12);
    PutWord(expected, 51);
    PutWord(expected, 1);
    PutWord(expected, 0);
    EXPECT_EQ(ReadFile(Path("jump.kvo")), expected);
}

TEST_F(CompileCommand, TheDictionaryIsTakenFromTheWorkingDirectoryFirst)
{
    WriteFile(Path("Tavrin10.GOD"), "BANG 50\n");
    WriteFile(Path("bang.dna"), "BANG 90\n");
    EXPECT_EQ(Compile({"bang.dna"}).status, 0);
    EXPECT_EQ(ReadFile(Path("bang.kvo")), FireNinetyProgram());
    // --dictionary wins over the working directory.
    WriteFile(Path("other.god"), "FIRE 50\n");
    const ToolRun run = Compile({"--dictionary", "other.god", "bang.dna"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "LINE:   1\nMESSAGE:未定義のコマンドです\nNOTE:   BANG\n\n");
}

TEST_F(CompileCommand, WithoutALocalDictionaryTheShippedOneIsUsed)
{
    WriteFile(Path("fire.dna"), "FIRE 90\n");
    const ToolRun run = Compile({"fire.dna"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(Path("fire.kvo")), FireNinetyProgram());
}

TEST_F(CompileCommand, UnusableInputsAndBadUsageGiveStatusTwoAndOneLine)
{
    WriteFile(Path("fire.dna"), "FIRE 90\n");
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
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
        EXPECT_NE(run.err.find(test.mentions), std::string::npos);
    }
    // Nothing was compiled.
    EXPECT_FALSE(fs::exists(Path("fire.kvo")));
    EXPECT_FALSE(fs::exists(Path("missing.kvo")));
    EXPECT_FALSE(fs::exists(Path("folder.kvo")));
}

TEST_F(CompileCommand, HelpDescribesTheCommand)
{
    const ToolRun run = Compile({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("usage: wyrmeld compile [--dictionary FILE] [-o OUT] [--format gnu|block] SOURCE"),
              std::string::npos);
    EXPECT_EQ(run.err, "");
}

}  // namespace
