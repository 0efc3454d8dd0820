// `wyrmeld compile --warnings` and `--format json`: warnings are added to the
// output, and the program, the diagnostics and the exit status stay exactly
// as they are without the option.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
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

// Compiles the same source with and without --warnings and checks that the option only adds text
// after the normal output, leaving program bytes, error stream and status alone. Further tests pin
// the position and wording of single warnings and the structure of the JSON report. The fixture
// supplies the shipped dictionary on each run, and files are written and read by bare names in its
// temporary directory.
const std::string kDictionary = std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD";

// A source for each kind of warning, some with a compiler diagnostic too.
const std::vector<std::string> kWarningSources = {
    "LET X=5\nFIRE X\n",
    "FIRE TARGETBEARNG\n",
    "FIRE 90 *\n",
    "LET A = 5 +\nFIRE (90\n",
    "TURN Y # comment\n",
    "\xEF\xBB\xBF"
    "CANNON 50\n",
    "FIRE 1\xE3\x80\x80\n",
    "*SPARE\n*TOP\nGOTO TOP\nFIRE 1\n",
    "IF 1\nSCAN\nFIRE 1\n",
    "GOTO A\nGOTO B\nGOTO A\n",
    "LET A = 1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1)"
    "))))))))))))))))))))))))))))))))\n",
};

std::vector<std::string> SplitLines(const std::string& text)
{
    // Line ends are dropped and a final newline adds no empty entry: "a\nb\n" gives two lines and
    // an empty text gives none. The pair count in the first test depends on this.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

class CompileWarnings : public ::testing::Test {
protected:
    // Takes the arguments by value because it inserts the subcommand and the dictionary in front
    // of them.
    ToolRun Compile(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"compile", "--dictionary", kDictionary});
        return RunTool(args);
    }

    // Must live as long as the test body: the tests use bare file names, and these have to reach
    // the same files as the names handed to the tool.
    WorkingDirectory directory_;
};

TEST_F(CompileWarnings, ChangeNeitherTheProgramNorTheDiagnosticsNorTheStatus)
{
    std::vector<std::string> sources = kWarningSources;
    // The shipped robots are the opposite case to the list above: they must compile without a
    // single warning.
    for (const char* name : {"sitter", "turret", "chaser", "wallrunner", "dodger"})
        sources.push_back(ReadText(fs::path(WYRMELD_DATA_DIR) / "robots" / (std::string(name) + ".dna")));
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        WriteText("robot.dna", source);
        for (const std::string format : {"block", "gnu"}) {
            SCOPED_TRACE(format);
            // The two runs write to different outputs so that both programs are still there to
            // compare.
            const ToolRun plain = Compile({"--format", format, "-o", "plain.kvo", "robot.dna"});
            const ToolRun warned = Compile({"--format", format, "--warnings", "-o", "warned.kvo", "robot.dna"});
            EXPECT_EQ(warned.status, plain.status);
            EXPECT_EQ(warned.err, plain.err);
            EXPECT_EQ(ReadText("warned.kvo"), ReadText("plain.kvo"));
            // The warnings come after the unchanged diagnostics, a warning
            // line and a note line each.
            ASSERT_EQ(warned.out.substr(0, plain.out.size()), plain.out);
            // The prefix check above has to stop the test on failure, since substr throws when the
            // start lies beyond the end of the text.
            const std::vector<std::string> added = SplitLines(warned.out.substr(plain.out.size()));
            // An odd count would make the loop read one past the end at added[i + 1], so this one
            // is an assertion too.
            ASSERT_EQ(added.size() % 2, 0u);
            for (std::size_t i = 0; i < added.size(); i += 2) {
                // Warnings have this one-line form in both formats, also after diagnostics printed
                // as blocks.
                EXPECT_TRUE(added[i].starts_with("robot.dna:")) << added[i];
                EXPECT_NE(added[i].find(": warning: "), std::string::npos) << added[i];
                EXPECT_NE(added[i + 1].find(": note: "), std::string::npos) << added[i + 1];
            }
            // The leading # is what tells the shipped robots from the list, where no entry starts
            // with one. A new entry that began with # would be expected to give no warnings.
            const bool sample = source.starts_with("#");
            EXPECT_EQ(added.empty(), sample);
        }
    }
}

TEST_F(CompileWarnings, GnuLinesNameSourceLineAndColumn)
{
    WriteText("aim.dna", "CANNON 50\nFIRE TARGETBEARNG\n");
    const ToolRun run = Compile({"--format", "gnu", "--warnings", "aim.dna"});
    // A warning alone does not change the status.
    EXPECT_EQ(run.status, 0);
    // Columns count from 1: FIRE and the space take 1 to 5, so the variable starts at 6. The note
    // repeats the position of its warning.
    EXPECT_EQ(run.out, "aim.dna:2:6: warning: the variable TARGETBEARNG is read but never assigned, so it is always 0 "
                       "[unassigned-variable]\n"
                       "aim.dna:2:6: note: did you mean TARGETBEARING?\n");
}

TEST_F(CompileWarnings, SourcesInTheSameFolderWithTheSameOutputName)
{
    WriteText("spin.v1.dna", "PASS\n");
    WriteText("spin.v2.dna", "PASS\n");
    // Only the second source is compiled. The clash is found from the other file lying in the same
    // folder, since both names are cut at the first dot to spin.kvo.
    const ToolRun run = Compile({"--warnings", "spin.v2.dna"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(SplitLines(run.out).front(),
              "spin.v2.dna:1:1: warning: 'spin.v1.dna' compiles to 'spin.kvo' as well; the last compile overwrites it "
              "[shared-output-name]");
}

TEST_F(CompileWarnings, JsonHoldsEveryDiagnosticAndWarningWithItsMeaning)
{
    // The note of the undefined word quotes a byte that is not UTF-8.
    WriteText("bad.dna", "LET A = 1 +\nGOTO MISSING\nFIRE \xFF\n\xFFOOPS\n");
    const ToolRun run = Compile({"--format", "json", "--warnings", "bad.dna"});
    EXPECT_EQ(run.status, 1);
    // Parsing throws on anything but one well-formed JSON document, so no other text may be mixed
    // into standard output.
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["source"], "bad.dna");
    EXPECT_EQ(report["output"], "bad.kvo");
    EXPECT_EQ(report["status"], 1);
    ASSERT_EQ(report["diagnostics"].size(), 1u);
    // Whole objects are compared, so an extra key would fail as well. The byte FF arrives as EF BF
    // BD, the UTF-8 form of the replacement character U+FFFD.
    EXPECT_EQ(report["diagnostics"][0], nlohmann::json({{"line", 4},
                                                        {"message", "未定義のコマンドです"},
                                                        {"english", "undefined command"},
                                                        {"note", "\xEF\xBF\xBDOOPS"}}));
    std::vector<std::string> names;
    for (const nlohmann::json& warning : report["warnings"]) {
        // Packs a warning into one string such as trailing-operator@1:11, so that a single
        // comparison covers name, line and column.
        names.push_back(warning["name"].get<std::string>() + "@" + std::to_string(warning["line"].get<int>()) + ":" +
                        std::to_string(warning["column"].get<int>()));
        EXPECT_FALSE(warning["text"].get<std::string>().empty());
        EXPECT_FALSE(warning["hint"].get<std::string>().empty());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"trailing-operator@1:11", "undefined-label@2:6", "unreachable-code@3:1"}));

    // Without --warnings there is no warning list, and a clean compile has
    // no diagnostic.
    WriteText("good.dna", "FIRE 90\n");
    const ToolRun good = Compile({"--format", "json", "good.dna"});
    EXPECT_EQ(good.status, 0);
    // Comparing the whole report proves that no warnings key is present. The empty list is spelled
    // json::array() because bare braces would not give an empty array.
    EXPECT_EQ(
        nlohmann::json::parse(good.out),
        nlohmann::json(
            {{"source", "good.dna"}, {"output", "good.kvo"}, {"status", 0}, {"diagnostics", nlohmann::json::array()}}));
}

}  // namespace
