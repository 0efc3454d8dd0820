// `wyrmeld tournament` on the sample robots: each battle as `wyrmeld battle`
// gives it, the same standings on any number of workers and across a plan
// run in shards, the schedule, Ctrl-C and the progress bar on a terminal,
// and bad input.

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/directories.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using wyrmeld::test_support::ReadText;
using wyrmeld::test_support::RunTool;
using wyrmeld::test_support::ToolRun;
using wyrmeld::test_support::WorkingDirectory;
using wyrmeld::test_support::WriteText;

// Runs the tool as a separate process in a directory of its own and judges it by its exit status,
// its output and the files it leaves. The fixture lays out the configuration and the compiled
// sample robots; the tests then build a command line, run it, and read the results back by
// relative name. The JSON output is the main witness: it is held against single battles, added up
// again, counted against the expected schedule, or compared byte for byte between two ways of
// running the same tournament. Tests of the progress bar and of interruption use a pseudo-terminal
// instead, since a plain pipe shows no bar.
const fs::path kData = WYRMELD_DATA_DIR;
// The order matters: Programs keeps it, and a test replaces the last entry by its index. The
// number of samples also sets the battle counts that the tests expect.
const std::vector<std::string> kSamples = {"chaser", "dodger", "sitter", "turret", "wallrunner"};

// The shipped parts with the battery's output line moved to the top without
// its value, and the value left at the end under an unknown key: the first
// robot of a battle reads 0 there, the others read what the robot before them
// left. A carry leaked from another battle, or raced on by another thread,
// changes the first seat's robot.
std::string CarryDependentConfiguration()
{
    std::string text = "Battery:OutPutLevel\n";
    for (const std::string& line : wyrmeld::test_support::Lines(ReadText(kData / "World.Cfg"))) {
        // A match at position 0 means the line starts with the key. Leaving that line out makes
        // the bare key at the top the only one.
        if (line.rfind("Battery:OutPutLevel", 0) != 0)
            text += line + "\n";
    }
    return text + "Spare 30\n";
}

class TournamentTest : public ::testing::Test {
protected:
    // The files are copied by full path but compiled by relative name, so directory_ has to be the
    // current directory by then. Afterwards each sample is there both as .dna source and as .kvo
    // program.
    void SetUp() override
    {
        fs::copy_file(kData / "World.Cfg", directory_.Path() / "World.Cfg");
        fs::copy_file(kData / "Tavrin10.GOD", directory_.Path() / "Tavrin10.GOD");
        for (const std::string& sample : kSamples) {
            fs::copy_file(kData / "robots" / (sample + ".dna"), directory_.Path() / (sample + ".dna"));
            const ToolRun compiled = RunTool({"compile", sample + ".dna"});
            // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test
            // goes on with programs missing.
            ASSERT_EQ(compiled.status, 0) << compiled.err;
        }
    }

    static std::vector<std::string> Programs()
    {
        std::vector<std::string> files;
        for (const std::string& sample : kSamples)
            files.push_back(sample + ".kvo");
        return files;
    }

    // Takes the options by value because it builds the command line in them: the subcommand first,
    // the options next, the robots last. {"--json", "a.json"} with two robots becomes tournament
    // --json a.json chaser.kvo sitter.kvo.
    static ToolRun Tournament(std::vector<std::string> options, const std::vector<std::string>& robots)
    {
        options.insert(options.begin(), "tournament");
        options.insert(options.end(), robots.begin(), robots.end());
        return RunTool(options);
    }

    // Malformed JSON makes parse throw, which GoogleTest reports as a failure of the test.
    static json ReadJson(const std::string& path) { return json::parse(ReadText(path)); }

    // GoogleTest makes a new fixture object for each test, so files written by one test are not
    // seen by the next.
    WorkingDirectory directory_;
};

// Every battle's result is, byte for byte, what `wyrmeld battle --json`
// prints for its seats, here with a configuration whose carry matters.
TEST_F(TournamentTest, EveryBattleIsTheBattleToolsBattle)
{
    WriteText("carry.cfg", CarryDependentConfiguration());
    std::vector<std::string> robots = Programs();
    robots[4] = "wallrunner.dna";  // compiled in memory, as the battle tool does
    const ToolRun run = Tournament({"--config", "carry.cfg", "--jobs", "4", "--json", "all.json"}, robots);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = ReadText("all.json");
    const json all = json::parse(text);
    // Five robots form 5 * 4 = 20 ordered pairs, and leaving out one robot at a time gives the 5
    // sets of four.
    ASSERT_EQ(all["battles"].size(), 40u);  // 20 duels and 5 sets of four in 4 rotations
    EXPECT_EQ(all["partial"], false);
    int firstSeatWins = 0;
    for (const json& battle : all["battles"]) {
        std::vector<std::string> words = {"battle", "--json", "--quiet", "--config", "carry.cfg"};
        // An empty seat is passed as "-" so that the robots behind it keep their seat numbers.
        for (const json& seat : battle["seats"])
            words.push_back(seat.is_null() ? "-" : seat.get<std::string>());
        const ToolRun alone = RunTool(words);
        ASSERT_EQ(alone.status, 0) << alone.err;
        SCOPED_TRACE(alone.out);
        // The object as the battle tool wrote it, not only the same values.
        const std::string resultText = battle["result"].dump();
        // Cuts the last character, the newline, off the battle tool's output and looks for the
        // rest between the two keys that surround a result. This finds the text anywhere in the
        // file; the comparison below ties it to this very battle.
        EXPECT_NE(text.find("\"result\":" + alone.out.substr(0, alone.out.size() - 1) + ",\"stats\":"),
                  std::string::npos);
        EXPECT_EQ(json::parse(alone.out), battle["result"]) << resultText;
        // Seats are indexed from 0 but winners numbered from 1, so this counts wins of the first
        // seat over a second seat that is not the sitter.
        if (battle["result"]["winner"] == 1 && battle["seats"][1] != "sitter.kvo")
            ++firstSeatWins;
    }
    // The configuration does what it is for: robot 1 gets no power from its
    // battery and beats nobody but the sitter, not even the dodger, which
    // wins all its other duels.
    EXPECT_EQ(firstSeatWins, 0);
}

TEST_F(TournamentTest, StandingsAreTheSameOnOneWorkerAndOnEight)
{
    WriteText("carry.cfg", CarryDependentConfiguration());
    // The shipped configuration covers the ordinary case; the other one lets a value carried
    // between battles show up in the results.
    for (const std::string& configuration : {std::string("World.Cfg"), std::string("carry.cfg")}) {
        SCOPED_TRACE(configuration);
        const ToolRun one = Tournament(
            {"--config", configuration, "--jobs", "1", "--json", "one.json", "--csv", "one.csv", "--html", "one.html"},
            Programs());
        const ToolRun eight = Tournament({"--config", configuration, "--jobs", "8", "--json", "eight.json", "--csv",
                                          "eight.csv", "--html", "eight.html"},
                                         Programs());
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_EQ(eight.status, 0) << eight.err;
        // Only the number of workers and the output names differ between the two runs, so all four
        // outputs have to agree to the byte.
        EXPECT_EQ(one.out, eight.out);
        EXPECT_EQ(ReadText("one.json"), ReadText("eight.json"));
        EXPECT_EQ(ReadText("one.csv"), ReadText("eight.csv"));
        EXPECT_EQ(ReadText("one.html"), ReadText("eight.html"));
    }
}

// The two sitters' duels, which nobody can end with a shell, run longest and
// start before every other battle; each result still lands at its battle's
// place, the same on any number of workers and as the battle tool gives it.
TEST_F(TournamentTest, LongBattlesStartedFirstChangeNoOutput)
{
    // The sitter is entered twice so that its two entries meet in duels of their own, once in each
    // order.
    const std::vector<std::string> robots = {"chaser.kvo", "sitter.kvo", "turret.kvo", "sitter.kvo"};
    const ToolRun one =
        Tournament({"--jobs", "1", "--json", "one.json", "--csv", "one.csv", "--html", "one.html"}, robots);
    const ToolRun four =
        Tournament({"--jobs", "4", "--json", "four.json", "--csv", "four.csv", "--html", "four.html"}, robots);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(one.out, four.out);
    EXPECT_EQ(ReadText("one.json"), ReadText("four.json"));
    EXPECT_EQ(ReadText("one.csv"), ReadText("four.csv"));
    EXPECT_EQ(ReadText("one.html"), ReadText("four.html"));

    const json all = ReadJson("four.json");
    // Four entries give 4 * 3 = 12 duels and one set of four in 4 rotations.
    ASSERT_EQ(all["battles"].size(), 16u);
    long long longest = 0;
    std::vector<long long> sitterDuels;
    for (std::size_t index = 0; index < all["battles"].size(); ++index) {
        const json& battle = all["battles"][index];
        // Ids count from 1 in the order of the array, whatever order the battles were started or
        // finished in.
        EXPECT_EQ(battle["id"], index + 1);
        std::vector<std::string> words = {"battle", "--json", "--quiet"};
        for (const json& seat : battle["seats"])
            words.push_back(seat.is_null() ? "-" : seat.get<std::string>());
        const ToolRun alone = RunTool(words);
        ASSERT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(json::parse(alone.out), battle["result"]) << battle.dump();
        const long long ticks = battle["result"]["ticks"].get<long long>();
        // The empty third seat matters: the battles of four hold both sitters as well, and those
        // belong with the other battles.
        if (battle["seats"][0] == "sitter.kvo" && battle["seats"][1] == "sitter.kvo" && battle["seats"][2].is_null())
            sitterDuels.push_back(ticks);
        else
            longest = std::max(longest, ticks);
    }
    // Both duels of the sitters (entries 2 and 4), each longer than any other battle.
    ASSERT_EQ(sitterDuels.size(), 2u);
    // The shorter of the two still has to beat the longest of the rest. This shows that the robots
    // chosen above really produce the long battles the test is about.
    EXPECT_GT(std::min(sitterDuels[0], sitterDuels[1]), longest);
}

// The standings add up what the battles say, in the documented order.
TEST_F(TournamentTest, StandingsSumTheBattlesInTheirOrder)
{
    const ToolRun run = Tournament({"--json", "all.json"}, Programs());
    ASSERT_EQ(run.status, 0) << run.err;
    const json all = ReadJson("all.json");
    // Totals worked out here from the battles alone, apart from the tool's own addition. All start
    // at 0, so the first use of a map key gives a blank record.
    struct Sum {
        long long battles = 0, wins = 0, survivals = 0, losses = 0, ticks = 0, dealt = 0, taken = 0, shots = 0,
                  hits = 0;
    };
    // Keyed by file, which is enough here because the five programs are five different files.
    std::map<std::string, Sum> sums;
    for (const json& battle : all["battles"]) {
        const json& result = battle["result"];
        for (std::size_t seat = 0; seat < 4; ++seat) {
            if (battle["seats"][seat].is_null())
                continue;
            Sum& sum = sums[battle["seats"][seat].get<std::string>()];
            // Robots are found by their number, which is the seat counted from 1, so the order of
            // the robots array does not matter.
            const json* robot = nullptr;
            for (const json& candidate : result["robots"])
                if (candidate["number"] == seat + 1)
                    robot = &candidate;
            ASSERT_NE(robot, nullptr);
            ++sum.battles;
            // Each robot ends a battle in exactly one of three ways: it won, it was destroyed
            // without winning, or it outlasted the battle without winning. Winning comes first, so
            // a winner is counted neither as a loss nor as a survival.
            const bool won = result["winner"] == seat + 1;
            const bool destroyed = !(*robot)["destroyed_at"].is_null();
            sum.wins += won;
            sum.losses += !won && destroyed;
            sum.survivals += !won && !destroyed;
            // A destroyed robot adds the tick of its end, the others the full length. In a battle
            // of 900 ticks, one destroyed at 300 adds 300 and a survivor adds 900.
            sum.ticks += destroyed ? (*robot)["destroyed_at"].get<long long>() : result["ticks"].get<long long>();
            // Damage taken comes from the battle's result, while the other three come from the
            // stats, which are indexed by seat from 0.
            sum.taken += (*robot)["damage"].get<long long>();
            sum.dealt += battle["stats"][seat]["damage_dealt"].get<long long>();
            sum.shots += battle["stats"][seat]["shots"].get<long long>();
            sum.hits += battle["stats"][seat]["hits"].get<long long>();
        }
    }
    long long dealt = 0;
    long long taken = 0;
    const json* previous = nullptr;
    for (const json& standing : all["standings"]) {
        const Sum& sum = sums[standing["file"].get<std::string>()];
        SCOPED_TRACE(standing.dump());
        EXPECT_EQ(standing["battles"], sum.battles);
        EXPECT_EQ(standing["wins"], sum.wins);
        EXPECT_EQ(standing["survivals"], sum.survivals);
        EXPECT_EQ(standing["losses"], sum.losses);
        // Each sample took part in battles, so the divisor is not 0; 2500 ticks over 4 battles
        // make a mean of 625.
        EXPECT_DOUBLE_EQ(standing["mean_survival_ticks"].get<double>(), double(sum.ticks) / double(sum.battles));
        EXPECT_EQ(standing["damage_dealt"], sum.dealt);
        EXPECT_EQ(standing["damage_taken"], sum.taken);
        EXPECT_EQ(standing["shots"], sum.shots);
        EXPECT_EQ(standing["hits"], sum.hits);
        // A win is worth three points and a survival one: 5 wins and 2 survivals make 17.
        EXPECT_EQ(standing["points"], 3 * sum.wins + sum.survivals);
        EXPECT_LE(sum.hits, sum.shots);
        dealt += sum.dealt;
        taken += sum.taken;
        if (previous != nullptr) {
            // Tuples compare from left to right: wins decide, then the mean survival, then the
            // damage dealt. Points take no part, so 4 wins without survivals (12 points) stand
            // above 3 wins with 5 survivals (14 points). Full ties may come in either order.
            const auto key = [](const json& s) {
                return std::make_tuple(s["wins"].get<long long>(), s["mean_survival_ticks"].get<double>(),
                                       s["damage_dealt"].get<long long>());
            };
            EXPECT_GE(key(*previous), key(standing));
        }
        // Points into all, which does not change during the loop, so the address stays good for
        // the next round.
        previous = &standing;
    }
    // All damage in these battles comes from shells: what was dealt was taken.
    EXPECT_EQ(dealt, taken);
    EXPECT_EQ(all["standings"][0]["rank"], 1);
}

TEST_F(TournamentTest, TheScheduleSeatsEveryEntryEverywhere)
{
    // One schedule to check. Both counts are battles, not pairs or sets, so one set of four adds 4
    // to melees.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> robots;
        std::size_t duels;
        std::size_t melees;
    };
    const std::vector<std::string> five = Programs();
    const std::vector<std::string> three = {"chaser.kvo", "chaser.kvo", "sitter.kvo"};
    // Three entries give 3 * 2 = 6 duels and are too few for a set of four. A sample of 2 sets
    // gives 2 * 4 = 8 battles, and a sample of 50 is cut down to the 5 sets there are.
    const Case cases[] = {
        {"three robots: duels only", {}, three, 6, 0},
        {"five robots: duels and melee", {}, five, 20, 20},
        {"duels alone", {"--duels"}, five, 20, 0},
        {"melee alone", {"--melee"}, five, 0, 20},
        {"a sample of sets", {"--melee", "--sample", "2", "--seed", "7"}, five, 0, 8},
        {"a sample larger than all sets", {"--sample", "50"}, five, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        // Only the seating is examined, so the battles are cut short at 60 ticks to keep the test
        // quick.
        options.insert(options.end(), {"--max-ticks", "60", "--json", "all.json"});
        const ToolRun run = Tournament(options, c.robots);
        ASSERT_EQ(run.status, 0) << run.err;
        const json all = ReadJson("all.json");
        std::set<std::vector<int>> duels;
        std::map<std::vector<int>, int> rotations;    // set of four -> battles
        std::map<std::pair<int, int>, int> seatings;  // (entry, seat) -> battles
        // Entries are told apart by their place in the standings' names.
        std::map<std::string, int> entryOf;
        // A file entered twice keeps the later index, so its two entries look like one below.
        for (std::size_t i = 0; i < c.robots.size(); ++i)
            entryOf[c.robots[i]] = static_cast<int>(i);
        std::size_t id = 0;
        for (const json& battle : all["battles"]) {
            EXPECT_EQ(battle["id"], ++id);
            std::vector<int> seats;
            for (const json& seat : battle["seats"])
                if (!seat.is_null())
                    seats.push_back(entryOf[seat.get<std::string>()]);
            // Two robots have to sit in the first two seats, which the check on seats 3 and 4
            // confirms. The seat order is kept, so a duel and its return duel are different
            // elements of the set.
            if (seats.size() == 2) {
                EXPECT_TRUE(battle["seats"][2].is_null() && battle["seats"][3].is_null());
                duels.insert(seats);
                continue;
            }
            ASSERT_EQ(seats.size(), 4u);
            // This has to come before the sort, which loses who sat where.
            for (std::size_t seat = 0; seat < 4; ++seat)
                ++seatings[{seats[seat], static_cast<int>(seat)}];
            // Sorted, the rotations of one set become the same key and are counted together.
            std::sort(seats.begin(), seats.end());
            ++rotations[seats];
        }
        // Duplicate files share a name in entryOf, so count battles instead.
        std::size_t duelBattles = 0;
        // With the chaser entered twice, the set of ordered pairs would hold only 3 elements for 6
        // duels, so that case can be checked by number alone.
        for (const json& battle : all["battles"])
            duelBattles += battle["seats"][2].is_null() ? 1 : 0;
        EXPECT_EQ(duelBattles, c.duels);
        EXPECT_EQ(all["battles"].size() - duelBattles, c.melees);
        // The finer checks need each name to stand for one entry, which holds for the list of five
        // files.
        if (c.robots == five) {
            EXPECT_EQ(duels.size(), c.duels);  // every ordered pair once
            EXPECT_EQ(rotations.size() * 4, c.melees);
            for (const auto& [set, count] : rotations)
                EXPECT_EQ(count, 4);
            // In its sets, each entry sits once in each seat.
            for (const auto& [place, count] : seatings) {
                // A structured binding cannot be captured by every compiler: the entry goes in by copy.
                const auto entry = place.first;
                // Counts the sets that this entry belongs to. With one turn in each seat per set,
                // the count for each seat has to equal it: with all 5 sets played, an entry is in
                // 4 of them and so sits 4 times in each seat.
                const int sets = static_cast<int>(std::count_if(rotations.begin(), rotations.end(), [&](const auto& r) {
                    return std::find(r.first.begin(), r.first.end(), entry) != r.first.end();
                }));
                EXPECT_EQ(count, sets);
            }
        }
    }
}

TEST_F(TournamentTest, TheSameFileTwiceIsTwoEntriesNamedApart)
{
    const ToolRun run = Tournament({"--duels", "--json", "all.json"}, {"chaser.kvo", "sitter.kvo", "chaser.kvo"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> names;
    const json all = ReadJson("all.json");
    for (const json& standing : all["standings"]) {
        names.insert(standing["name"].get<std::string>());
        // Three entries without battles of four: each meets two opponents, once from each seat,
        // which makes 4 battles.
        EXPECT_EQ(standing["battles"], 4);
    }
    // Only a file given more than once gets numbers; the sitter keeps its bare name.
    EXPECT_EQ(names, (std::set<std::string>{"chaser#1", "chaser#2", "sitter"}));
    EXPECT_NE(run.out.find("chaser#2"), std::string::npos) << run.out;
}

TEST_F(TournamentTest, ASampleIsTheSameForTheSameSeed)
{
    std::vector<std::string> robots = Programs();
    // Far more sets than the 3 drawn, so that two seeds have room to choose differently.
    robots.insert(robots.end(), {"chaser.kvo", "dodger.kvo", "turret.kvo"});  // 8 entries, 70 sets
    std::map<std::string, std::string> seen;
    // Seed 1 comes back after seed 2, so its second plan is held against the first one, from a
    // separate run of the tool.
    for (const std::string seed : {"1", "2", "1"}) {
        // The plan lists the chosen battles, so comparing its text compares the samples.
        ASSERT_EQ(Tournament({"--melee", "--sample", "3", "--seed", seed, "--plan", "sample.plan"}, robots).status, 0);
        const std::string plan = ReadText("sample.plan");
        if (seen.count(seed) != 0) {
            EXPECT_EQ(plan, seen[seed]);
        }
        seen[seed] = plan;
    }
    EXPECT_NE(seen["1"], seen["2"]);
}

// A plan run in shards and merged gives the one-machine outputs, byte for
// byte, with a .dna entry and a duplicate among the robots.
TEST_F(TournamentTest, PlanShardsAndMergeGiveTheOneMachineOutputs)
{
    const std::vector<std::string> robots = {"chaser.kvo", "dodger.dna", "sitter.kvo", "turret.kvo", "chaser.kvo"};
    const ToolRun here = Tournament({"--json", "here.json", "--csv", "here.csv", "--html", "here.html"}, robots);
    ASSERT_EQ(here.status, 0) << here.err;
    const ToolRun plan = Tournament({"--plan", "battles.plan"}, robots);
    ASSERT_EQ(plan.status, 0) << plan.err;
    // With --plan the standard output stays empty, as there are no standings to print yet.
    EXPECT_EQ(plan.out, "");
    std::vector<std::string> merge = {"tournament", "--merge",    "--json", "merged.json",
                                      "--csv",      "merged.csv", "--html", "merged.html"};
    // The shards run, and are later merged, in the order 3, 1, 2, so the merge has to put the
    // battles back in place by itself instead of relying on the order of the files.
    for (const std::string shard : {"3/3", "1/3", "2/3"}) {
        const std::string out = "shard" + shard.substr(0, 1) + ".results";
        const ToolRun run =
            RunTool({"tournament", "--run", "battles.plan", "--shard", shard, "--out", out, "--jobs", "2"});
        ASSERT_EQ(run.status, 0) << run.err;
        merge.push_back(out);
    }
    const ToolRun merged = RunTool(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    // The merge has to give the same standings on standard output as the direct run, besides the
    // same three files.
    EXPECT_EQ(merged.out, here.out);
    EXPECT_EQ(ReadText("merged.json"), ReadText("here.json"));
    EXPECT_EQ(ReadText("merged.csv"), ReadText("here.csv"));
    EXPECT_EQ(ReadText("merged.html"), ReadText("here.html"));

    // Each line of the plan names a battle, its seats and the hashes.
    const std::vector<std::string> lines = wyrmeld::test_support::Lines(ReadText("battles.plan"));
    // Counts the lines that start with the word and a tab; there has to be one for each battle of
    // the direct run.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("battle\t", 0) == 0; }),
        ReadJson("here.json")["battles"].size());
}

TEST_F(TournamentTest, ARunRefusesProgramsAndConfigurationsThatChangedSinceThePlan)
{
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        std::string message;
    };
    // Each case changes one input after the plan was made: a compiled program, a source that is
    // compiled in memory, and the configuration.
    const Case cases[] = {
        {"a program", "sitter.kvo", "changed", "wyrmeld tournament: robot 'sitter.kvo' does not match the plan"},
        {"a source", "dodger.dna", "LET A = 1\n", "wyrmeld tournament: robot 'dodger.dna' does not match the plan"},
        {"the configuration", "World.Cfg", "Battery:TotalPower 5\n",
         "wyrmeld tournament: configuration 'World.Cfg' does not match the plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The content is kept so that the file can be put back before the checks. The next case
        // then makes its plan from unchanged files, and only its own change can cause the refusal.
        const std::string kept = ReadText(c.file);
        // The plan has to be written before the file changes; made afterwards, it would match the
        // changed content.
        ASSERT_EQ(Tournament({"--plan", "battles.plan"}, {"chaser.kvo", "dodger.dna", "sitter.kvo"}).status, 0);
        WriteText(c.file, c.text);
        const ToolRun run = RunTool({"tournament", "--run", "battles.plan", "--shard", "1/1", "--out", "r.results"});
        WriteText(c.file, kept);
        EXPECT_EQ(run.status, 2);
        // Compares only the start of the error text; rfind with position 0 gives 0 exactly when
        // the text begins with the message.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists("r.results"));
    }
}

TEST_F(TournamentTest, AMergeRefusesResultsThatDoNotMakeOneWholeTournament)
{
    // The first plan holds 6 duels and the second 2. Two different plans are needed to provoke the
    // refusal to mix them.
    ASSERT_EQ(Tournament({"--plan", "a.plan"}, {"chaser.kvo", "sitter.kvo", "turret.kvo"}).status, 0);
    ASSERT_EQ(Tournament({"--plan", "b.plan"}, {"chaser.kvo", "sitter.kvo"}).status, 0);
    // Prepares valid results to combine wrongly: both halves of the first plan, a half of the
    // second, and a shard of the first plan cut in three instead of two.
    for (const auto& [plan, shard, out] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"a.plan", "1/2", "a1"}, {"a.plan", "2/2", "a2"}, {"b.plan", "2/2", "b2"}, {"a.plan", "1/3", "a13"}}) {
        ASSERT_EQ(RunTool({"tournament", "--run", plan, "--shard", shard, "--out", out}).status, 0);
    }
    // The first two lines follow the format, so reading gets as far as the third, the one the
    // error has to name.
    WriteText("broken", "wyrmeld tournament results 1\nshard\t1/2\nnonsense\n");
    struct Case {
        std::vector<std::string> files;
        std::string message;
    };
    // The first half alone has results for 3 of the 6 battles, battle 1 among them, so the first
    // gap is battle 2. The other cases fail on how the files fit together, or on reading a single
    // file.
    const Case cases[] = {
        {{"a1"},
         "wyrmeld tournament: 3 of 6 battles have no result (the first: battle 2): merge the results of "
         "every shard, each run to its end\n"},
        {{"a1", "b2"}, "wyrmeld tournament: results 'b2' come from another plan than 'a1'\n"},
        {{"a1", "a1"}, "wyrmeld tournament: shard 1 is given twice\n"},
        {{"a1", "a13"}, "wyrmeld tournament: results 'a13' are of another number of shards\n"},
        {{"a.plan"},
         "wyrmeld tournament: results 'a.plan': not tournament results (its first line is not "
         "'wyrmeld tournament results 1')\n"},
        {{"broken"}, "wyrmeld tournament: results 'broken': line 3: not a line of tournament results\n"},
        {{"missing"}, "wyrmeld tournament: cannot read results 'missing': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"tournament", "--merge", "--json", "m.json"};
        words.insert(words.end(), c.files.begin(), c.files.end());
        const ToolRun run = RunTool(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        // No case may leave an output behind, so a file found here was written by the merge that
        // has just failed.
        EXPECT_FALSE(fs::exists("m.json"));
    }
    // The counterpart to the refusals: the two halves of one plan merge without error, even with
    // the second one first.
    EXPECT_EQ(RunTool({"tournament", "--merge", "a2", "a1"}).status, 0);
}

TEST_F(TournamentTest, BadInputRunsNothing)
{
    // Jumps to a label that is not defined, which the compiler has to reject.
    WriteText("broken.dna", "GOTO nowhere\n");
    struct Case {
        std::vector<std::string> words;
        std::string message;  // the last line on standard error
    };
    const std::string help = " (see 'wyrmeld tournament --help')";
    // Mistakes in the form of the options end with the pointer to the help; failures to read or
    // write a file come without it.
    const Case cases[] = {
        {{"chaser.kvo"}, "wyrmeld tournament: a tournament needs at least two ROBOTs" + help},
        {{}, "wyrmeld tournament: a tournament needs at least two ROBOTs" + help},
        {{"chaser.kvo", "missing.kvo"}, "wyrmeld tournament: cannot read robot program 'missing.kvo'"},
        {{"chaser.kvo", "broken.dna"},
         "wyrmeld tournament: cannot use robot source 'broken.dna': it does not compile without diagnostics"},
        {{"chaser.kvo", "-"}, "wyrmeld tournament: '-' is no robot: a tournament fills its own seats"},
        {{"--melee", "chaser.kvo", "sitter.kvo"}, "wyrmeld tournament: --melee needs at least four robots"},
        {{"--jobs", "0", "chaser.kvo", "sitter.kvo"},
         "wyrmeld tournament: --jobs needs a whole number from 1 to 4096, not '0'" + help},
        {{"--sample", "many", "chaser.kvo", "sitter.kvo"},
         "wyrmeld tournament: --sample needs a whole number of 0 or more, not 'many'" + help},
        {{"--bogus", "chaser.kvo", "sitter.kvo"}, "wyrmeld tournament: unknown option '--bogus'" + help},
        {{"--json"}, "wyrmeld tournament: --json needs a file name" + help},
        {{"--run", "p.plan", "--shard", "0/2", "--out", "r"},
         "wyrmeld tournament: --shard needs K/N with 1 <= K <= N, not '0/2'" + help},
        {{"--run", "p.plan", "--out", "r"}, "wyrmeld tournament: --run needs --shard K/N and --out RESULTS" + help},
        {{"--run", "missing.plan", "--shard", "1/2", "--out", "r"},
         "wyrmeld tournament: cannot read plan 'missing.plan': No such file or directory"},
        {{"--run", "chaser.dna", "--shard", "1/2", "--out", "r"},
         "wyrmeld tournament: plan 'chaser.dna': not a tournament plan (its first line is not 'wyrmeld tournament "
         "plan 1')"},
        {{"--plan", "p", "--merge", "x"}, "wyrmeld tournament: --plan, --run and --merge go alone" + help},
        {{"--config", "missing.cfg", "chaser.kvo", "sitter.kvo"},
         "wyrmeld tournament: cannot read configuration 'missing.cfg'"},
        {{"--json", "chaser.kvo", "chaser.kvo", "sitter.kvo"},
         "wyrmeld tournament: cannot write 'chaser.kvo': it is the same file as 'chaser.kvo'"},
        // Results go out only after the last battle: a folder that cannot take them is refused first.
        {{"--json", "missing/t.json", "chaser.kvo", "sitter.kvo"},
         "wyrmeld tournament: cannot write 'missing/t.json': No such file or directory"},
        {{"--csv", "chaser.kvo/t.csv", "chaser.kvo", "sitter.kvo"},
         "wyrmeld tournament: cannot write 'chaser.kvo/t.csv': Not a directory"},
        {{"--plan", "missing/p.plan", "chaser.kvo", "sitter.kvo"},
         "wyrmeld tournament: cannot write 'missing/p.plan': No such file or directory"},
    };
    // One case names this program as the output and as a robot at once. Its content is kept here
    // to show after the loop that the refusal came before anything was written.
    const std::string program = ReadText("chaser.kvo");
    for (const Case& c : cases) {
        std::vector<std::string> words = {"tournament"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ToolRun run = RunTool(words);
        SCOPED_TRACE(run.err);
        EXPECT_EQ(run.status, 2);
        const std::vector<std::string> lines = wyrmeld::test_support::Lines(run.err);
        ASSERT_FALSE(lines.empty());
        // Only the last line is compared, because a source that does not compile puts its
        // diagnostics in front of the message.
        EXPECT_EQ(lines.back(), c.message);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(ReadText("chaser.kvo"), program);
    // A source that does not compile shows its diagnostics first.
    const ToolRun broken = RunTool({"tournament", "chaser.kvo", "broken.dna"});
    EXPECT_EQ(broken.err.rfind("broken.dna:1: error: ", 0), 0u) << broken.err;
}

// Runs the tool on a pseudo-terminal, as a player's shell would.
class TerminalRun {
public:
    // Starts the program with the pseudo-terminal as its standard input, output and error; the
    // parent keeps the other end in terminal_. The argument strings are copied because execv wants
    // writable pointers, and the copies last until the child has its own image.
    explicit TerminalRun(const std::vector<std::string>& words)
    {
        std::vector<char*> argv;
        std::vector<std::string> copies = {WYRMELD_BINARY};
        copies.insert(copies.end(), words.begin(), words.end());
        for (std::string& word : copies)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            execv(argv[0], argv.data());
            // Only reached if the program cannot be started; leaves the child without running the
            // test process's exit handlers.
            _exit(127);
        }
    }
    // Cleans up when a failed assertion left the test early. A status below 0 means the child has
    // not been reaped, so it is killed and waited for; after a finished Wait no signal is sent,
    // since the process id may by then belong to another process.
    ~TerminalRun()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (terminal_ >= 0)
            close(terminal_);
    }

    // Reads the terminal until its text holds what, or the program ends.
    bool ReadUntil(const std::string& what)
    {
        // Searches all that was read so far before reading more, so text that arrived with an
        // earlier piece is found at once and a piece cut in the middle of the text does no harm.
        while (screen_.find(what) == std::string::npos) {
            pollfd ready{terminal_, POLLIN, 0};
            // The minute applies to each wait and not to the whole call: any output starts it
            // again. Silence for that long gives false.
            if (poll(&ready, 1, 60000) <= 0)
                return false;
            char buffer[4096];
            const ssize_t count = read(terminal_, buffer, sizeof buffer);
            // On Linux, reading from this end fails with an error once the program has closed its
            // side, so a negative count is the usual end here.
            if (count <= 0)
                return false;
            screen_.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }
    // Sends the signal straight to the process, the same one that Ctrl-C would raise from the
    // keyboard.
    void Interrupt() { kill(pid_, SIGINT); }
    int Wait()
    {
        // Looks for text the program does not print, so it reads until the output ends. Going
        // straight to waitpid could hang: a program that has filled the terminal's buffer blocks
        // until someone reads it.
        while (ReadUntil("\x01never\x01")) {
        }
        int raw = 0;
        waitpid(pid_, &raw, 0);
        // Exit codes stay below 256, so adding 1000 keeps a death by signal apart from them:
        // SIGKILL, number 9, gives 1009.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
        return status_;
    }
    // Everything read so far, including what the bar has since overwritten on the terminal, so
    // earlier states of it can still be searched for.
    const std::string& Screen() const { return screen_; }

private:
    pid_t pid_ = -1;
    int terminal_ = -1;
    // Stays negative until Wait has reaped the child, which tells the destructor whether there is
    // still something to stop.
    int status_ = -1;
    std::string screen_;
};

// Many entries, so that the tournament runs long enough to be stopped.
std::vector<std::string> ManyEntries(const std::vector<std::string>& programs)
{
    // Six copies of the five samples make 30 entries.
    std::vector<std::string> robots;
    for (int copy = 0; copy < 6; ++copy)
        robots.insert(robots.end(), programs.begin(), programs.end());
    return robots;
}

TEST_F(TournamentTest, CtrlCWritesTheFinishedBattlesMarkedPartial)
{
    std::vector<std::string> words = {"tournament", "--jobs", "2", "--json", "partial.json", "--csv", "partial.csv"};
    const std::vector<std::string> robots = ManyEntries(Programs());
    words.insert(words.end(), robots.begin(), robots.end());
    TerminalRun run(words);
    // The bar shows once battles run; then Ctrl-C.
    ASSERT_TRUE(run.ReadUntil("/s, ")) << run.Screen();
    run.Interrupt();
    // 130 is 128 plus the number of SIGINT, given as an ordinary exit code. Had the signal ended
    // the program outright, Wait would have returned 1002.
    EXPECT_EQ(run.Wait(), 130) << run.Screen();
    const json partial = ReadJson("partial.json");
    EXPECT_EQ(partial["partial"], true);
    const std::size_t done = partial["battles"].size();
    // With 30 entries there are 30 * 29 = 870 duels and 27405 sets of four in 4 rotations, 110490
    // battles in all. Fewer must be done, or the interruption came too late to test anything.
    EXPECT_LT(done, 870u + 27405u * 4u);
    // The count on the terminal has to be the number of battles in the JSON, so both describe the
    // same stopping point.
    EXPECT_NE(run.Screen().find(std::to_string(done) + " of 110490 battles (partial: stopped before the end)"),
              std::string::npos)
        << run.Screen();
    long long battles = 0;
    for (const json& standing : partial["standings"])
        battles += standing["battles"].get<long long>();
    long long seats = 0;
    for (const json& battle : partial["battles"])
        for (const json& seat : battle["seats"])
            seats += seat.is_null() ? 0 : 1;
    // A duel fills 2 seats and a battle of four fills 4, and each filled seat is one battle for
    // one entry. Equal sums show that the standings cover just the battles written out.
    EXPECT_EQ(battles, seats);
    EXPECT_TRUE(fs::exists("partial.csv"));
}

TEST_F(TournamentTest, TheProgressBarShowsOnlyOnATerminalAndNotWhenQuiet)
{
    {
        // Three robots make 6 duels and no battle of four, so the finished bar has to read 6/6.
        TerminalRun run({"tournament", "--jobs", "2", "chaser.kvo", "sitter.kvo", "turret.kvo"});
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_NE(run.Screen().find("] 6/6 battles, "), std::string::npos) << run.Screen();
        EXPECT_NE(run.Screen().find(" left"), std::string::npos) << run.Screen();
    }
    {
        TerminalRun run({"tournament", "--quiet", "chaser.kvo", "sitter.kvo", "turret.kvo"});
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_EQ(run.Screen().find("battles, "), std::string::npos) << run.Screen();
        // Being quiet silences only the bar; the closing line with the number of battles is still
        // printed.
        EXPECT_NE(run.Screen().find("6 of 6 battles"), std::string::npos) << run.Screen();
    }
    const ToolRun piped = Tournament({}, {"chaser.kvo", "sitter.kvo", "turret.kvo"});
    EXPECT_EQ(piped.status, 0);
    // With standard error not on a terminal, the bar has to leave nothing there, not even control
    // characters.
    EXPECT_EQ(piped.err, "");
}

}  // namespace
