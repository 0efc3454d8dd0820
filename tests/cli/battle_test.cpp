// `wyrmeld battle` on fixture robots (tests/data/world): the shooter in the
// top left corner fires straight down at the talker in the bottom left one,
// which traces one line and then waits.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/directories.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using wyrmeld::test_support::Lines;
using wyrmeld::test_support::ReadText;
using wyrmeld::test_support::RunTool;
using wyrmeld::test_support::ToolRun;
using wyrmeld::test_support::WorkingDirectory;

// Runs the battle command on small robots and checks its text, JSON and record against each other
// and against fixed values. The first tests share one duel: they read the decision tick from the
// printed result and derive the tick count, the loser's last tick and the record's line positions
// from it. The others cover empty slots, the tick limit, robot sources, refused inputs,
// configuration warnings and a winner that is destroyed late. Tests that need other files add or
// replace them in the directory SetUp has filled.
const fs::path kFixtures = fs::path(WYRMELD_TEST_DATA_DIR) / "world";
// Holds for the talker in slot 2, as in the duel. The robot number is part of the line, so a
// talker in slot 1 prints a different one.
const std::string kTalkerLine = "ROBO( 2)  LINE(   3)  VALUE(7.000000)";

// The number after the prefix in the line that starts with it.
long long NumberAfter(const std::vector<std::string>& lines, const std::string& prefix)
{
    // stoll stops at the first character that is not part of the number, so text may follow it; it
    // throws if no number comes after the prefix.
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    // ADD_FAILURE is used because ASSERT macros do not compile in a function that returns a value.
    // The test is marked as failed but goes on with -1.
    ADD_FAILURE() << "no line starting with '" << prefix << "'";
    return -1;
}

// Every test runs in a fresh directory holding copies of the fixtures.
class BattleCommandTest : public ::testing::Test {
protected:
    // World.Cfg keeps its name here, so the tool finds it in the working directory and a sound run
    // has nothing to report on standard error.
    void SetUp() override
    {
        for (const char* name : {"shooter.kvo", "talker.kvo", "hunter.kvo", "World.Cfg"})
            fs::copy_file(kFixtures / name, directory_.Path() / name);
    }

    // The fixture duel; robot 2 is destroyed on tick decidedAt - 1.
    ToolRun Duel(const std::vector<std::string>& options)
    {
        // Options go before the slots. The order of the two files fixes the numbers: the shooter
        // is robot 1, the talker robot 2.
        std::vector<std::string> words = {"battle"};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back("shooter.kvo");
        words.push_back("talker.kvo");
        return RunTool(words);
    }

    // Constructed before SetUp copies into it and destroyed after the test. The tests name their
    // files without a path, so they depend on it being the working directory.
    WorkingDirectory directory_;
};

TEST_F(BattleCommandTest, PrintsTheTraceLinesThenTheResult)
{
    const ToolRun result = Duel({});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = Lines(result.out);
    // One trace line, then winner, decision, tick count and one line for each of the two robots.
    // ASSERT, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 6u) << result.out;
    EXPECT_EQ(lines[0], kTalkerLine);
    EXPECT_EQ(lines[1], "winner: robot 1");
    const long long decidedAt = NumberAfter(lines, "decided: at tick ");
    // Ticks 1 to 4 are startup events and the battle proper begins at tick 5, so nothing can be
    // decided before that.
    EXPECT_GT(decidedAt, 5);
    // The battle runs on for 49 ticks after the one that decides it: a decision at tick 60 would
    // give 109 ticks.
    EXPECT_EQ(lines[3], "ticks: " + std::to_string(decidedAt + 49));
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("robot 1: shooter\\.kvo, survived, damage 0, battery [0-9]+")))
        << lines[4];
    // Compared as a prefix, which leaves the battery's value open.
    EXPECT_EQ(lines[5].rfind("robot 2: talker.kvo, destroyed at tick " + std::to_string(decidedAt - 1) +
                                 ", damage 100, battery ",
                             0),
              0u)
        << lines[5];
}

TEST_F(BattleCommandTest, QuietLeavesOutTheTraceLines)
{
    const ToolRun loud = Duel({});
    const ToolRun quiet = Duel({"--quiet"});
    ASSERT_EQ(quiet.status, 0);
    // Cutting the trace line and its newline, hence the + 1, from the loud output must leave the
    // quiet one. This also needs two runs of the duel to be identical.
    EXPECT_EQ(quiet.out, loud.out.substr(kTalkerLine.size() + 1));
}

TEST_F(BattleCommandTest, JsonGivesTheSameResultAsOneObject)
{
    const std::vector<std::string> text = Lines(Duel({"--quiet"}).out);
    const long long decidedAt = NumberAfter(text, "decided: at tick ");
    // The battery is the last word of a robot's line. Without the trace line the robots stand at
    // index 3 and 4, after winner, decision and ticks.
    const std::string firstBattery = text[3].substr(text[3].rfind(' ') + 1);
    const std::string secondBattery = text[4].substr(text[4].rfind(' ') + 1);
    const ToolRun result = Duel({"--json", "--quiet"});
    ASSERT_EQ(result.status, 0);
    // The whole object is compared, so the order of the keys counts too. A survivor has null where
    // the loser has its tick.
    EXPECT_EQ(result.out, "{\"winner\":1,\"decided\":true,\"decided_at\":" + std::to_string(decidedAt) +
                              ",\"ticks\":" + std::to_string(decidedAt + 49) +
                              ",\"robots\":[{\"number\":1,\"file\":\"shooter.kvo\",\"destroyed_at\":null,\"damage\":0,"
                              "\"battery\":" +
                              firstBattery + "},{\"number\":2,\"file\":\"talker.kvo\",\"destroyed_at\":" +
                              std::to_string(decidedAt - 1) + ",\"damage\":100,\"battery\":" + secondBattery + "}]}\n");
    // Without --quiet the trace line comes first.
    EXPECT_EQ(Duel({"--json"}).out, kTalkerLine + "\n" + result.out);
}

TEST_F(BattleCommandTest, RecordsOneLinePerEventThatRan)
{
    const ToolRun result = Duel({"--quiet", "--record", "duel.jsonl"});
    ASSERT_EQ(result.status, 0) << result.err;
    const long long decidedAt = NumberAfter(Lines(result.out), "decided: at tick ");
    const std::vector<std::string> record = Lines(ReadText("duel.jsonl"));
    // Ticks count from 1 with one line each, so tick t is record[t - 1]. The indexes below rely on
    // this length.
    ASSERT_EQ(record.size(), static_cast<std::size_t>(decidedAt + 49));
    // A robot at its start place, in the record's key order.
    auto robotAt = [](const std::string& n, const std::string& x, const std::string& y) {
        // The result is used as a regular expression, hence the escaped braces. Battery, pool and
        // buffers may be any number, while direction, speed, power and damage must be 0.
        return "\\{\"n\":" + n + ",\"x\":" + x + ",\"y\":" + y +
               ",\"dir\":0,\"speed\":0,\"damage\":0,\"battery\":[0-9]+,\"pool\":[0-9]+,"
               "\"dash\":\\{\"power\":0,\"damage\":0,\"buffer\":[0-9]+\\},"
               "\"shield\":\\{\"power\":0,\"damage\":0,\"buffer\":[0-9]+,\"on\":false\\},"
               "\"cannon\":\\{\"power\":0,\"damage\":0,\"buffer\":[0-9]+\\}\\}";
    };
    // During the four startup events both robots stay where they were placed, with no shells,
    // messages or losses.
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        const std::regex startup("\\{\"tick\":" + std::to_string(tick) +
                                 ",\"kind\":\"startup\",\"over\":false,\"linger\":0,\"robots\":\\[" +
                                 robotAt("1", "20", "20") + "," + robotAt("2", "20", "480") +
                                 "\\],\"shells\":\\[\\],\"messages\":\\[\\],\"destroyed\":\\[\\]\\}");
        EXPECT_TRUE(std::regex_match(record[static_cast<std::size_t>(tick - 1)], startup))
            << record[static_cast<std::size_t>(tick - 1)];
    }
    // The first battle event: the trace line, and the first shell already
    // 20 units on its way down.
    const std::string& first = record[4];
    // record[4] is tick 5, the first one of kind battle.
    EXPECT_EQ(first.rfind("{\"tick\":5,\"kind\":\"battle\",\"over\":false,\"linger\":0,", 0), 0u) << first;
    EXPECT_NE(first.find("\"messages\":[\"" + kTalkerLine + "\"],\"destroyed\":[]}"), std::string::npos) << first;
    // From (20, 20) a shell with heading 270 comes to about (20, 40), so y grows downwards. The
    // pattern accepts the values just below 20 and 40 and leaves their last digits open.
    EXPECT_TRUE(std::regex_search(
        first, std::regex("\"shells\":\\[\\{\"id\":0,\"x\":19\\.99[0-9]+,\"y\":39\\.99[0-9]+,\"heading\":270,"
                          "\"power\":100,\"owner\":1\\}\\]")))
        << first;
    // The talker leaves one event before the decision.
    const std::string& destroyed = record[static_cast<std::size_t>(decidedAt - 2)];
    // Index decidedAt - 2 is tick decidedAt - 1. The loss is recorded while over is still false;
    // the next tick turns it to true.
    EXPECT_NE(destroyed.find("\"destroyed\":[2]}"), std::string::npos) << destroyed;
    EXPECT_NE(destroyed.find("\"over\":false,\"linger\":0,"), std::string::npos);
    // linger is 1 in the deciding tick and 50 in the last one, which accounts for the 49 extra
    // ticks.
    EXPECT_NE(record[static_cast<std::size_t>(decidedAt - 1)].find("\"over\":true,\"linger\":1,"), std::string::npos);
    EXPECT_NE(record.back().find("\"over\":true,\"linger\":50,"), std::string::npos);
}

// The same fixed battle as the world's determinism test, through the tool.
TEST_F(BattleCommandTest, TheRecordOfAFixedBattleIsAlwaysTheSame)
{
    const ToolRun result = RunTool(
        {"battle", "--quiet", "--record", "hunters.jsonl", "hunter.kvo", "hunter.kvo", "hunter.kvo", "hunter.kvo"});
    ASSERT_EQ(result.status, 0) << result.err;
    // 64-bit FNV-1a over the record's bytes: xor with the byte, then multiply by the prime. The
    // unsigned product wraps modulo 2^64, which the algorithm relies on.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : ReadText("hunters.jsonl")) {
        // Where char is signed, a byte of 0x80 or more would be sign-extended without the cast and
        // change the upper bits as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Depends on each byte of the record, so an intended change to the simulation, the fixtures or
    // the record's format needs a new value here.
    EXPECT_EQ(hash, 13580114416878186459ull);
}

TEST_F(BattleCommandTest, EmptySlotsStillUseUpTheirNumbers)
{
    // The two dashes take numbers 1 and 2, which makes the shooter robot 3. With no opponent the
    // battle is decided at tick 1 and ends 49 ticks later, at tick 50.
    const ToolRun result = RunTool({"battle", "--quiet", "-", "-", "shooter.kvo"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out)[0], "winner: robot 3");
    EXPECT_EQ(Lines(result.out)[1], "decided: at tick 1");
    EXPECT_EQ(Lines(result.out)[2], "ticks: 50");
    // With nobody in the arena the battle still counts as decided at tick 1, but the winner is
    // null and the list of robots is empty.
    const ToolRun none = RunTool({"battle", "--json", "-", "-", "-", "-"});
    EXPECT_EQ(none.out, "{\"winner\":null,\"decided\":true,\"decided_at\":1,\"ticks\":50,\"robots\":[]}\n");
}

TEST_F(BattleCommandTest, ABattleThatIsNotDecidedStopsAtTheTickLimit)
{
    // Talkers never fire, so neither robot can win and only the limit ends the battle.
    const ToolRun result = RunTool({"battle", "--max-ticks", "30", "talker.kvo", "talker.kvo"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    // Two trace lines, winner, decision, ticks and two robot lines.
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines[0], "ROBO( 1)  LINE(   3)  VALUE(7.000000)");
    EXPECT_EQ(lines[1], "ROBO( 2)  LINE(   3)  VALUE(7.000000)");
    EXPECT_EQ(lines[2], "winner: none");
    EXPECT_EQ(lines[3], "decided: no, stopped at the tick limit of 30");
    EXPECT_EQ(lines[4], "ticks: 30");
    const ToolRun json = RunTool({"battle", "--json", "--quiet", "--max-ticks", "3", "talker.kvo", "talker.kvo"});
    EXPECT_EQ(json.out.rfind("{\"winner\":null,\"decided\":false,\"decided_at\":null,\"ticks\":3,\"robots\":[{", 0), 0u)
        << json.out;
    // A limit of 0 is valid: no event runs, so the record has no lines.
    const ToolRun zero = RunTool({"battle", "--json", "--max-ticks", "0", "--record", "none.jsonl", "talker.kvo"});
    EXPECT_EQ(zero.out.rfind("{\"winner\":null,\"decided\":false,\"decided_at\":null,\"ticks\":0,", 0), 0u) << zero.out;
    EXPECT_EQ(ReadText("none.jsonl"), "");
}

TEST_F(BattleCommandTest, ABattleOfRobotSourcesCompilesThemFirst)
{
    const fs::path sitter = fs::path(WYRMELD_DATA_DIR) / "robots" / "sitter.dna";
    // The copy's name is in capitals: .DNA has to be recognised as a source just like .dna, and
    // the result must show the name as it was given.
    fs::copy_file(sitter, directory_.Path() / "SITTER.DNA");
    const ToolRun result = RunTool({"battle", "--quiet", "--max-ticks", "10", "SITTER.DNA", "shooter.kvo"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("robot 1: SITTER.DNA, survived"), std::string::npos) << result.out;
}

TEST_F(BattleCommandTest, UnusableInputsAreStatusTwoWithOneLineSayingWhat)
{
    // Opening and closing the stream at once creates an empty file.
    std::ofstream("empty.kvo").close();
    fs::create_directory("folder.kvo");
    // Sparse: one byte more than the 32-bit program counter can address.
    std::ofstream("huge.kvo").close();
    // 2^31 bytes are exactly 2 GiB, so one byte more is the smallest size the message calls too
    // large.
    fs::resize_file("huge.kvo", (std::uintmax_t{1} << 31) + 1);
    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    // Messages are given in full, newline included. Wrong command lines point to the help text,
    // while files that cannot be used do not. The -1 is taken as the value of --max-ticks, not as
    // another option.
    const std::vector<Case> cases = {
        {{"battle", "missing.kvo"}, "wyrmeld battle: cannot read robot program 'missing.kvo'\n"},
        {{"battle", "shooter.kvo", "folder.kvo"}, "wyrmeld battle: cannot read robot program 'folder.kvo'\n"},
        {{"battle", "huge.kvo"}, "wyrmeld battle: robot program 'huge.kvo' is too large to load (more than 2 GiB)\n"},
        {{"battle", "missing.dna"},
         "wyrmeld battle: cannot read robot source 'missing.dna': No such file or directory\n"},
        {{"battle", "--config", "missing.cfg", "shooter.kvo"},
         "wyrmeld battle: cannot read configuration 'missing.cfg'\n"},
        {{"battle", "--record", "no/such/folder/r.jsonl", "shooter.kvo"},
         "wyrmeld battle: cannot write record 'no/such/folder/r.jsonl': No such file or directory\n"},
        {{"battle"}, "wyrmeld battle: no SLOT given (see 'wyrmeld battle --help')\n"},
        {{"battle", "-", "-", "-", "-", "-"},
         "wyrmeld battle: more than four SLOTs given (see 'wyrmeld battle --help')\n"},
        {{"battle", "--fast", "shooter.kvo"},
         "wyrmeld battle: unknown option '--fast' (see 'wyrmeld battle --help')\n"},
        {{"battle", "--max-ticks", "ten", "shooter.kvo"},
         "wyrmeld battle: --max-ticks needs a whole number of 0 or more, not 'ten' (see 'wyrmeld battle --help')\n"},
        {{"battle", "--max-ticks", "-1", "shooter.kvo"},
         "wyrmeld battle: --max-ticks needs a whole number of 0 or more, not '-1' (see 'wyrmeld battle --help')\n"},
        {{"battle", "shooter.kvo", "--max-ticks"},
         "wyrmeld battle: --max-ticks needs a number (see 'wyrmeld battle --help')\n"},
        {{"battle", "shooter.kvo", "--record"},
         "wyrmeld battle: --record needs a file name (see 'wyrmeld battle --help')\n"},
    };
    for (const Case& c : cases) {
        // One case consists of the command alone and has no second word to name it by.
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "no words");
        const ToolRun result = RunTool(c.words);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    // An empty program is a program that does nothing.
    const ToolRun empty = RunTool({"battle", "--quiet", "--max-ticks", "5", "empty.kvo", "talker.kvo"});
    EXPECT_EQ(empty.status, 0) << empty.err;
}

TEST_F(BattleCommandTest, WarnsOfConfigurationProblemsOnStandardError)
{
    const std::string fixture = ReadText("World.Cfg");
    // This text and the next become parts of regular expressions. Their unescaped dots match any
    // character, the dot itself included.
    const std::string empty =
        "World.Cfg: Battery:TotalPower is 0: every robot's battery is empty, so every robot is destroyed as soon "
        "as the battle starts";
    const std::string noShells = "Cannon:MaxPower is 0 and Cannon:MaxConsumption 0: shells carry no energy, so "
                                 "no robot can be damaged";
    struct Case {
        const char* name;
        std::optional<std::string> configuration;  // none: no World.Cfg in the working directory
        std::vector<std::string> options;
        std::string err;  // a regular expression
    };
    // In the misspelt case the wrong line is the whole file, so battery and cannon stay at 0 and
    // both further warnings follow. In the case without a value, the line comes after the complete
    // fixture; its number depends on the fixture's length and is left open.
    const std::vector<Case> cases = {
        {"sound", fixture, {}, ""},
        {"misspelt",
         "Battery:TotalPowr 60000\n",
         {},
         "wyrmeld battle: World\\.Cfg:1: unknown key 'Battery:TotalPowr'; the line sets nothing\n"
         "wyrmeld battle: " +
             empty + "\nwyrmeld battle: World\\.Cfg: " + noShells + "\n"},
        {"no value",
         fixture + "Dash:MaxPower\n",
         {},
         "wyrmeld battle: World\\.Cfg:[0-9]+: 'Dash:MaxPower' has no value; it takes the last value read, 20\n"},
        {"empty", "", {}, "wyrmeld battle: " + empty + "\nwyrmeld battle: World\\.Cfg: " + noShells + "\n"},
        // The shipped copy is sound: only the file read is told.
        {"fallen back",
         std::nullopt,
         {},
         "wyrmeld battle: no 'World\\.Cfg' in the working directory; reading '/.*/World\\.Cfg'\n"},
        {"given",
         std::nullopt,
         {"--config", "other.cfg"},
         "wyrmeld battle: other\\.cfg:1: unknown key 'Cannon:Power'; the line sets nothing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case wrote; the cases without a configuration need the file to
        // be absent.
        fs::remove("World.Cfg");
        if (c.configuration)
            wyrmeld::test_support::WriteText("World.Cfg", *c.configuration);
        wyrmeld::test_support::WriteText("other.cfg", "Cannon:Power 5\n" + fixture);
        std::vector<std::string> words = {"battle", "--quiet", "--max-ticks", "5"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.push_back("shooter.kvo");
        const ToolRun result = RunTool(words);
        // Configuration problems are warnings: the battle still runs and prints its result.
        EXPECT_EQ(result.status, 0);
        // regex_match has to cover the whole text, so one warning too many fails as well. A dot
        // does not match a newline, which keeps the path pattern within one line.
        EXPECT_TRUE(std::regex_match(result.err, std::regex(c.err))) << result.err;
        EXPECT_NE(result.out.find("robot 1: shooter.kvo"), std::string::npos) << result.out;
    }
}

TEST_F(BattleCommandTest, AWinnerDestroyedAfterTheDecisionIsToldSo)
{
    // Robot 2, below robot 1, fires back but waits after each shot, so its last shells are
    // still in flight when robot 1 destroys it; one lands in the tick of the decision, the
    // other three ticks later.
    wyrmeld::test_support::WriteText("first.dna", "CANNON 100\n*LOOP\n  FIRE 270\nGOTO LOOP\n");
    // Replaces the fixture's copy, so that the ticks expected below depend on values written in
    // this test.
    wyrmeld::test_support::WriteText("World.Cfg", "Battery:TotalPower 60000\nBattery:OutPutLevel 1000\n"
                                                  "Cannon:MaxPower 100\nCannon:MaxConsumption 100\n"
                                                  "Cannon:BufferSize 200\nCannon:InputPower 10\n");
    struct Case {
        int wait;
        std::string winnerLine;
    };
    // The first case is the boundary: destroyed at tick 61, the very tick of the decision, robot 1
    // remains the winner and is still reported as destroyed after the decision.
    const Case cases[] = {
        {10, "robot 1: first\\.dna, destroyed at tick 61, after the decision, damage 100, battery [0-9]+"},
        {30, "robot 1: first\\.dna, destroyed at tick 64, after the decision, damage 100, battery [0-9]+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        wyrmeld::test_support::WriteText("second.dna", "CANNON 100\n*LOOP\n  FIRE 90\n  LET I = 0\n*WAIT\n"
                                                       "  LET I = I + 1\n  IF I < " +
                                                           std::to_string(c.wait) +
                                                           "\n    GOTO WAIT\n  ENDIF\nGOTO LOOP\n");
        const ToolRun result = RunTool({"battle", "--quiet", "first.dna", "second.dna"});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> lines = Lines(result.out);
        // Quiet output: winner, decision, ticks and the two robots, so robot 1 is at index 3 and
        // robot 2 at index 4.
        ASSERT_EQ(lines.size(), 5u) << result.out;
        EXPECT_EQ(lines[0], "winner: robot 1");
        EXPECT_EQ(lines[1], "decided: at tick 61");
        EXPECT_TRUE(std::regex_match(lines[3], std::regex(c.winnerLine))) << lines[3];
        // The loser went before the decision: its line says nothing more.
        EXPECT_TRUE(std::regex_match(lines[4], std::regex("robot 2: second\\.dna, destroyed at tick 60, damage 100, "
                                                          "battery [0-9]+")))
            << lines[4];
    }
}

TEST_F(BattleCommandTest, HelpAndTheOptionsEnd)
{
    const ToolRun help = RunTool({"battle", "--help"});
    // Help that was asked for is a success and goes to standard output.
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: wyrmeld battle ", 0), 0u);
    fs::copy_file("talker.kvo", "--odd.kvo");
    // Words after the bare -- are slots even if they begin with dashes. Without it, --odd.kvo
    // would be refused as an unknown option, as --fast is.
    const ToolRun odd = RunTool({"battle", "--quiet", "--max-ticks", "5", "--", "--odd.kvo"});
    EXPECT_EQ(odd.status, 0) << odd.err;
    EXPECT_NE(odd.out.find("robot 1: --odd.kvo, survived"), std::string::npos) << odd.out;
}

}  // namespace
