// `wyrmeld disasm`: the listing of a program, with and without its source
// map, checked by running the built tool on the samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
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

// Passed to every compile by its full path, since the fixture's tests otherwise name files
// relative to where they run.
const std::string kDictionary = std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD";

// The listing without what the map adds: the comment lines and the names
// after the instructions.
std::string WithoutMapNotes(const std::string& listing)
{
    // The multiline flag lets ^ match after each newline and not just at the start of the text.
    // The pattern takes the newline too, so "; *TOP" goes without leaving an empty line.
    const std::string noLines = std::regex_replace(listing, std::regex("^;[^\n]*\n", std::regex::multiline), "");
    // The padding before the semicolon goes with the note, or the lines would keep trailing
    // spaces: "Store          0                 ; A" becomes "Store          0". The newline
    // stays.
    return std::regex_replace(noLines, std::regex(" +; [^\n]*"), "");
}

class Disasm : public ::testing::Test {
protected:
    // Gives no output name, so the callers rely on spin.dna becoming spin.kvo and spin.kvo.map.
    // The status is not checked here; each caller must do that before it lists the program.
    ToolRun CompileWithMap(const std::string& source) const
    {
        return RunTool({"compile", "--map", "--dictionary", kDictionary, source});
    }

    // The tests use bare names such as spin.dna and depend on this member for the directory those
    // names belong to.
    WorkingDirectory directory_;
};

TEST_F(Disasm, ListsTheSamplesWithTheirSourceLinesAndNames)
{
    // The braces hold C strings; declaring name as std::string is what makes name + ".dna" work
    // below.
    for (const std::string name : {"sitter", "turret", "chaser", "wallrunner", "dodger"}) {
        SCOPED_TRACE(name);
        // disasm --map reads the source again for its text, so this copy must still be there after
        // the compile.
        WriteText(name + ".dna", ReadText(fs::path(WYRMELD_DATA_DIR) / "robots" / (name + ".dna")));
        ASSERT_EQ(CompileWithMap(name + ".dna").status, 0);
        const ToolRun mapped = RunTool({"disasm", "--map", name + ".kvo.map", name + ".kvo"});
        EXPECT_EQ(mapped.status, 0);
        EXPECT_EQ(mapped.err, "");
        EXPECT_EQ(mapped.out, ReadText(fs::path(WYRMELD_TEST_DATA_DIR) / "disasm" / (name + ".txt")));
        const ToolRun plain = RunTool({"disasm", name + ".kvo"});
        EXPECT_EQ(plain.status, 0);
        // The mapped listing has already been compared with its stored text, so this ties the
        // plain one to it: a map may add notes but must not alter an instruction or offset.
        EXPECT_EQ(plain.out, WithoutMapNotes(mapped.out));
    }
}

TEST_F(Disasm, ASourceThatCannotBeReadLeavesTheLineNumbers)
{
    WriteText("spin.dna", "*TOP\nLET A = A + 1\nGOTO TOP\n");
    ASSERT_EQ(CompileWithMap("spin.dna").status, 0);
    // Removed after the compile and before the listing, so the names and line numbers can come
    // only from the program and its map.
    fs::remove("spin.dna");
    const ToolRun run = RunTool({"disasm", "--map", "spin.kvo.map", "spin.kvo"});
    EXPECT_EQ(run.status, 0);
    // The left column is an offset that grows by each instruction's size: Load takes 12, Apply 20
    // and Store 8, giving 0, 12, 32 and 40. A and TOP survive without the source; only the
    // statement text after "; 2" and "; 3" is lost.
    EXPECT_EQ(run.out, "; spin.dna (not readable: line numbers only)\n"
                       "; *TOP\n"
                       "; 2\n"
                       "        0  Load           var 0             ; A\n"
                       "       12  Apply          Add 1\n"
                       "       32  Store          0                 ; A\n"
                       "; 3\n"
                       "       40  Jump           0                 ; TOP\n"
                       "       48  Jump           0                 ; TOP\n");
}

TEST_F(Disasm, FieldsShowEveryFieldAsStored)
{
    WriteText("spin.dna", "*TOP\nLET A = A + 1\nGOTO TOP\n");
    ASSERT_EQ(CompileWithMap("spin.dna").status, 0);
    const ToolRun plain = RunTool({"disasm", "--fields", "spin.kvo"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    // The same five instructions at the same offsets as in the worded listing: "Load 2 0" stands
    // there as "var 0", and "Apply 11 1 1.0" as "Add 1".
    EXPECT_EQ(plain.out, "0: Load 2 0\n"
                         "12: Apply 11 1 1.0\n"
                         "32: Store 0\n"
                         "40: Jump 0\n"
                         "48: Jump 0\n");
    // With the map the variables take their names; the targets stay offsets
    // under the label lines.
    const ToolRun mapped = RunTool({"disasm", "--map", "spin.kvo.map", "--fields", "spin.kvo"});
    EXPECT_EQ(mapped.status, 0);
    EXPECT_EQ(mapped.out, "; spin.dna\n"
                          "; *TOP\n"
                          "; 2  LET A = A + 1\n"
                          "0: Load 2 A\n"
                          "12: Apply 11 1 1.0\n"
                          "32: Store A\n"
                          "; 3  GOTO TOP\n"
                          "40: Jump 0\n"
                          "48: Jump 0\n");
}

// The tool's fields with a map are the listings of the compiler's golden
// programs, so a golden can be read off a compiled program.
TEST_F(Disasm, FieldsWithAMapAreTheCompilerGoldenListings)
{
    const fs::path goldens = fs::path(WYRMELD_TEST_DATA_DIR) / "compiler";
    // Counts the programs that really were compared, for the check after the loop.
    int compared = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(goldens)) {
        if (entry.path().extension() != ".dna")
            continue;
        // A copy, because replace_extension changes the path it is called on, and entry.path() is
        // still needed below.
        fs::path expectedPath = entry.path();
        const std::string expected = ReadText(expectedPath.replace_extension(".expected"));
        // Goldens with another result are passed over, as the compile below must end with status
        // 0.
        if (!expected.starts_with("result 1\n"))
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string name = entry.path().stem().string();
        WriteText(name + ".dna", ReadText(entry.path()));
        ASSERT_EQ(CompileWithMap(name + ".dna").status, 0);
        const ToolRun run = RunTool({"disasm", "--fields", "--map", name + ".kvo.map", name + ".kvo"});
        EXPECT_EQ(run.status, 0);
        // "result 1\n" is 9 characters long, so the listing starts at 9; if "diagnostics\n" is at
        // 50, 41 characters are taken. Without that heading the length is huge and substr stops at
        // the end of the text.
        const std::string listing = expected.substr(9, expected.find("diagnostics\n") - 9);
        // Only comment lines and trailing notes are stripped. Names inside the fields, as in
        // "Store A", stay and must match the golden.
        EXPECT_EQ(WithoutMapNotes(run.out), listing);
        ++compared;
    }
    // Without this the test would pass with nothing compared, for example if no golden began with
    // the expected result line.
    EXPECT_GT(compared, 0);
}

TEST_F(Disasm, RefusesWhatItCannotList)
{
    WriteText("a.dna", "FIRE 90\n");
    // Must differ from a.dna, so that b.kvo.map is a readable map that does not fit a.kvo.
    WriteText("b.dna", "FIRE 45\nPASS\n");
    ASSERT_EQ(CompileWithMap("a.dna").status, 0);
    ASSERT_EQ(CompileWithMap("b.dna").status, 0);
    WriteText("not-a-map.json", "{\"format\":\"something else\"}");
    struct Case {
        std::vector<std::string> words;
        // The whole of standard error, or empty where only the start of the message is checked.
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"disasm"}, "wyrmeld disasm: no PROGRAM given (see 'wyrmeld disasm --help')\n"},
        {{"disasm", "a.kvo", "b.kvo"},
         "wyrmeld disasm: more than one PROGRAM given ('a.kvo', 'b.kvo') (see 'wyrmeld disasm --help')\n"},
        {{"disasm", "--map"}, "wyrmeld disasm: --map needs a file name (see 'wyrmeld disasm --help')\n"},
        {{"disasm", "--color", "a.kvo"}, "wyrmeld disasm: unknown option '--color' (see 'wyrmeld disasm --help')\n"},
        {{"disasm", "missing.kvo"}, "wyrmeld disasm: cannot read program 'missing.kvo': No such file or directory\n"},
        {{"disasm", "."}, "wyrmeld disasm: cannot read program '.': it is a folder\n"},
        {{"disasm", "--map", "b.kvo.map", "a.kvo"},
         "wyrmeld disasm: the source map 'b.kvo.map' does not describe 'a.kvo' (compiled again since?)\n"},
        {{"disasm", "--map", "missing.map", "a.kvo"}, ""},
        {{"disasm", "--map", "not-a-map.json", "a.kvo"}, ""},
    };
    for (const Case& test : cases) {
        // Needs at least one word in each case; the first case is traced as "disasm".
        SCOPED_TRACE(test.words.back());
        const ToolRun run = RunTool(test.words);
        EXPECT_EQ(run.status, 2);
        // A refusal must not leave part of a listing on standard output.
        EXPECT_EQ(run.out, "");
        if (!test.err.empty()) {
            EXPECT_EQ(run.err, test.err);
        } else {
            EXPECT_TRUE(run.err.starts_with("wyrmeld disasm: cannot read source map '")) << run.err;
        }
    }
}

}  // namespace
