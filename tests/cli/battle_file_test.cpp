// Battle files: `wyrmeld battle --save` writes one, and running it again
// gives the same record and result byte for byte, wherever it runs; a file
// that is not a battle file of this version is refused with one line.

#include <gtest/gtest.h>

#include <filesystem>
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

// Runs the battle tool on files in a working directory of its own and compares its status, its
// output and the files it writes. SetUp fills the directory with robots and configurations; the
// tests then save a battle file or write one by hand and pass it back to the tool. A saved file is
// replayed in a folder that holds nothing else, so equal results show that the file alone carries
// the battle. Malformed files and wrong uses must end with status 2, a message and no harm to
// existing files.
const fs::path kFixtures = fs::path(WYRMELD_TEST_DATA_DIR) / "world";
const fs::path kData = WYRMELD_DATA_DIR;

// Takes the leading words by value and extends that copy, so calls can be nested to build a
// command line in order: command, options, then the battle file.
std::vector<std::string> Words(std::vector<std::string> first, const std::vector<std::string>& rest)
{
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

class BattleFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"shooter.kvo", "talker.kvo", "hunter.kvo"})
            fs::copy_file(kFixtures / name, directory_.Path() / name);
        // Stored as fixture.cfg because the data directory's World.Cfg takes that name below, and
        // copy_file without options fails when the target exists.
        fs::copy_file(kFixtures / "World.Cfg", directory_.Path() / "fixture.cfg");
        for (const char* name : {"chaser.dna", "dodger.dna", "turret.dna"})
            fs::copy_file(kData / "robots" / name, directory_.Path() / name);
        fs::copy_file(kData / "Tavrin10.GOD", directory_.Path() / "Tavrin10.GOD");
        fs::copy_file(kData / "World.Cfg", directory_.Path() / "World.Cfg");
    }

    WorkingDirectory directory_;
};

TEST_F(BattleFileTest, ABattleRunAgainFromItsFileGivesTheSameRecordAndResult)
{
    struct Case {
        const char* name;
        std::vector<std::string> battle;  // options and slots of the first run
        std::vector<std::string> again;   // options of the second run
    };
    const std::vector<Case> cases = {
        {"sources and an empty seat", {"chaser.dna", "-", "dodger.dna", "turret.dna"}, {}},
        {"programs with another configuration", {"--config", "fixture.cfg", "shooter.kvo", "talker.kvo"}, {}},
        {"four hunters", {"--config", "fixture.cfg", "hunter.kvo", "hunter.kvo", "hunter.kvo", "hunter.kvo"}, {}},
        {"stopped at the tick limit", {"--max-ticks", "37", "chaser.dna", "turret.dna"}, {}},
        {"a limit given again wins", {"chaser.dna", "turret.dna"}, {"--max-ticks", "12"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ToolRun first =
            RunTool(Words({"battle", "--json", "--save", "battle.wyb", "--record", "first.jsonl"}, test.battle));
        ASSERT_EQ(first.status, 0) << first.err;
        // Elsewhere, without any of the files the battle was made from.
        fs::create_directories("elsewhere");
        fs::copy_file("battle.wyb", "elsewhere/battle.wyb", fs::copy_options::overwrite_existing);
        fs::current_path("elsewhere");
        // Names neither a configuration nor a robot, so both have to come out of battle.wyb.
        const ToolRun again =
            RunTool(Words({"battle", "--json", "--record", "again.jsonl"}, Words(test.again, {"battle.wyb"})));
        // Read while the folder still exists; it is removed before the comparison.
        const std::string record = ReadText("again.jsonl");
        // Goes back before the first ASSERT, which would leave the test at once with the working
        // directory still inside the folder.
        fs::current_path("..");
        fs::remove_all("elsewhere");
        ASSERT_EQ(again.status, 0) << again.err;
        // The case with options for the second run cuts the battle at 12 ticks. Its result states
        // another tick count, so only the record is compared, as a prefix of the first one.
        if (!test.again.empty()) {
            // Only the first 12 ticks.
            const std::string firstRecord = ReadText("first.jsonl");
            // Each pass moves end just behind the next newline; after 12 passes it is the length
            // of the first 12 lines, newlines included.
            std::size_t end = 0;
            for (int line = 0; line < 12; ++line)
                end = firstRecord.find('\n', end) + 1;
            EXPECT_EQ(record, firstRecord.substr(0, end));
            continue;
        }
        EXPECT_EQ(record, ReadText("first.jsonl"));
        // Neither run is quiet, so the robots' trace lines are compared along with the JSON
        // object.
        EXPECT_EQ(again.out, first.out);
        // The folder has no World.Cfg. Had the tool looked for one there, it would have reported
        // the copy it fell back to.
        EXPECT_EQ(again.err, "");
    }
}

TEST_F(BattleFileTest, TheFileHoldsTheBattlesMakings)
{
    // Slot 2 is left empty with a dash and slot 4 is not named at all; the file must show null for
    // both.
    ASSERT_EQ(RunTool({"battle", "--quiet", "--save", "b.wyb", "--max-ticks", "5", "--config", "fixture.cfg",
                       "shooter.kvo", "-", "talker.kvo"})
                  .status,
              0);
    const std::string file = ReadText("b.wyb");
    // rfind from position 0 can match only at the very start, so a result of 0 means that the file
    // begins with this text.
    EXPECT_EQ(file.rfind("{\n \"format\": \"wyrmeld-battle\",\n \"version\": 1,\n", 0), 0u) << file;
    EXPECT_NE(file.find("\n \"max_ticks\": 5,\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\n \"configuration_name\": \"fixture.cfg\",\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\n  null,\n  {\"name\":\"talker.kvo\",\"program\":\""), std::string::npos) << file;
    // The last null has no comma after it, which makes it the fourth and final seat.
    EXPECT_NE(file.find("\n  null\n ]\n}\n"), std::string::npos) << file;
}

TEST_F(BattleFileTest, BadBattleFilesAreRefusedWithOneLine)
{
    // Ends in a comma with the object still open, so that a case can add its own keys. Used alone
    // it is the text cut off in the middle.
    const std::string head = R"({"format":"wyrmeld-battle","version":1,"program_version":"1","max_ticks":10,)"
                             R"("configuration_name":"World.Cfg",)";
    // Closes the object too: joined straight to head it makes a file that lacks nothing but its
    // configuration.
    const std::string seats = R"("seats":[null,null,null,null]})";
    struct Case {
        std::string name;
        std::string text;  // written to the file unless empty
        std::string reason;
    };
    // An empty text means that no file is written, which is what missing.wyb needs; empty.wyb
    // therefore holds one space. ticks.wyb spells out its keys because head already contains a
    // valid max_ticks.
    const std::vector<Case> cases = {
        {"missing.wyb", "", "cannot read battle file 'missing.wyb': No such file or directory"},
        {"empty.wyb", " ", "cannot use battle file 'empty.wyb': not a battle file (not JSON)"},
        {"cut.wyb", head, "cannot use battle file 'cut.wyb': not a battle file (not JSON)"},
        {"map.wyb", R"({"format":"wyrmeld-source-map","version":1})",
         "cannot use battle file 'map.wyb': not a battle file"},
        {"list.wyb", "[1,2,3]", "cannot use battle file 'list.wyb': not a battle file"},
        {"newer.wyb", R"({"format":"wyrmeld-battle","version":2})",
         "cannot use battle file 'newer.wyb': battle file version 2 is not the version 1 this program reads"},
        {"ticks.wyb",
         R"({"format":"wyrmeld-battle","version":1,"program_version":"1","configuration_name":"c","max_ticks":-3})",
         "cannot use battle file 'ticks.wyb': 'max_ticks' is not a whole number of 0 or more"},
        {"noconfig.wyb", head + seats,
         "cannot use battle file 'noconfig.wyb': it needs exactly one of 'configuration' and 'configuration_base64'"},
        {"three.wyb", head + R"("configuration":"","seats":[null,null,null]})",
         "cannot use battle file 'three.wyb': 'seats' is not a list of four seats"},
        {"seat.wyb", head + R"("configuration":"","seats":[7,null,null,null]})",
         "cannot use battle file 'seat.wyb': a seat is neither null nor an object"},
        {"base64.wyb", head + R"("configuration":"","seats":[{"name":"a","program":"AQ=A"},null,null,null]})",
         "cannot use battle file 'base64.wyb': a seat's program is not base64"},
        {"name.wyb", head + R"("configuration":"","seats":[{"program":"AQAAAA=="},null,null,null]})",
         "cannot use battle file 'name.wyb': 'name' is missing"},
        {"kind.wyb", head + R"("configuration":7,"seats":[null,null,null,null]})",
         "cannot use battle file 'kind.wyb': 'configuration' is of the wrong kind"},
    };
    fs::create_directories("folder.wyb");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (!test.text.empty())
            WriteText(test.name, test.text);
        const ToolRun run = RunTool({"battle", "--record", "r.jsonl", test.name});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "wyrmeld battle: " + test.reason + "\n");
        // A refused battle leaves no record behind. All cases share this name, so one left over
        // would fail the later cases as well.
        EXPECT_FALSE(fs::exists("r.jsonl"));
    }
    const ToolRun folder = RunTool({"battle", "folder.wyb"});
    EXPECT_EQ(folder.status, 2);
    // Only the beginning is compared; the reason given after the name is left open for a folder.
    EXPECT_EQ(folder.err.find("wyrmeld battle: cannot read battle file 'folder.wyb': "), 0u) << folder.err;
}

TEST_F(BattleFileTest, BadUsesOfBattleFilesAreRefused)
{
    ASSERT_EQ(RunTool({"battle", "--quiet", "--save", "b.wyb", "shooter.kvo", "talker.kvo"}).status, 0);
    const std::string saved = ReadText("b.wyb");
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    // The write errors cover an output that is also the input: b.wyb as its own save file or
    // record, and talker.kvo as both save file and robot. Their texts stop after the colon,
    // leaving the reason open.
    const std::vector<Case> cases = {
        {{"b.wyb", "talker.kvo"}, "wyrmeld battle: a battle file takes the place of all four SLOTs"},
        {{"--config", "World.Cfg", "b.wyb"},
         "wyrmeld battle: --config cannot be given with a battle file, which holds its configuration"},
        {{"--save"}, "wyrmeld battle: --save needs a file name"},
        {{"--save", "b.wyb", "b.wyb"}, "wyrmeld battle: cannot write battle file 'b.wyb': "},
        {{"--record", "b.wyb", "b.wyb"}, "wyrmeld battle: cannot write record 'b.wyb': "},
        {{"--save", "talker.kvo", "shooter.kvo", "talker.kvo"},
         "wyrmeld battle: cannot write battle file 'talker.kvo': "},
        {{"--save", "no/such/folder/b.wyb", "shooter.kvo"},
         "wyrmeld battle: cannot write battle file 'no/such/folder/b.wyb': "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.error);
        const ToolRun run = RunTool(Words({"battle", "--quiet"}, test.words));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(test.error, 0), 0u) << run.err;
        // The first newline must be the last character, so there is exactly one line. An empty
        // text would pass here, since npos equals 0 - 1, but it fails the prefix check above.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        // Opening b.wyb for writing before refusing it would have emptied it, so its content is
        // read back after each case.
        EXPECT_EQ(ReadText("b.wyb"), saved);
    }
}

}  // namespace
