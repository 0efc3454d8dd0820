// Golden battle records: a fixed set of battles (the sample robots in every
// duel and melee, the world fixtures, and robots generated from a fixed seed)
// whose records and JSON results must not change by one byte. Any change of
// the rules, the parts, the arithmetic or the record writer shows here.
//
// WYRMELD_UPDATE_GOLDEN=FILE writes the hashes found to FILE instead of
// failing, for a change that is meant to move a battle; say why in the commit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
using wyrmeld::test_support::RunToolAt;
using wyrmeld::test_support::ToolRun;
using wyrmeld::test_support::WorkingDirectory;
using wyrmeld::test_support::WriteText;

const fs::path kDataDirectory = WYRMELD_DATA_DIR;
const fs::path kGoldenFile = fs::path(WYRMELD_TEST_DATA_DIR) / "golden" / "records.txt";
const fs::path kFixtureDirectory = fs::path(WYRMELD_TEST_DATA_DIR) / "world";

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// A small generator whose numbers are the same on every platform (the
// standard distributions are not).
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : state_(seed) {}
    std::uint32_t Next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint64_t state_;
};

std::string Expression(Lcg& random, int depth)
{
    static const char* const kLeaves[] = {"AIM",        "SELF",       "X:(SELF)",   "Y:(SELF)",    "HEADING:(SELF)",
                                          "BATTERY:()", "SHOTS:()",   "DAMAGE:(1)", "BEARING:(2)", "DISTANCE:(3)",
                                          "SPEED:(4)",  "ROBOTCOUNT", "V1",         "V2"};
    static const char* const kOperators[] = {" + ", " - ", " * ", " / ", " > ", " < ", " = ", " & "};
    if (depth == 0 || random.Below(3) == 0) {
        if (random.Below(2) == 0)
            return std::to_string(random.Below(720)) + (random.Below(4) == 0 ? ".5" : "");
        return kLeaves[random.Below(static_cast<int>(std::size(kLeaves)))];
    }
    std::string left = Expression(random, depth - 1);
    std::string right = Expression(random, depth - 1);
    if (random.Below(3) == 0)
        return "(" + left + kOperators[random.Below(8)] + right + ")";
    return left + kOperators[random.Below(8)] + right;
}

// A robot of random statements that compiles without a diagnostic.
std::string GeneratedRobot(Lcg& random)
{
    std::ostringstream source;
    source << "CANNON " << random.Below(101) << "\n";
    source << "SHIELD " << random.Below(61) << "\n";
    if (random.Below(2) == 0)
        source << "SHIELD 0\n";
    source << "DRIVE " << random.Below(101) << "\n";
    source << "LET SELF = ME:()\nLET AIM = " << random.Below(360) << "\nLET V1 = 1\nLET V2 = 2\n";
    source << "*LOOP\n";
    const int statements = 3 + random.Below(8);
    for (int i = 0; i < statements; ++i) {
        switch (random.Below(10)) {
        case 0:
            source << "FIRE " << Expression(random, 2) << "\n";
            break;
        case 1:
            source << "TURN " << Expression(random, 2) << "\n";
            break;
        case 2:
            source << "DRIVE " << random.Below(101) << "\n";
            break;
        case 3:
            source << "LET V" << 1 + random.Below(2) << " = " << Expression(random, 3) << "\n";
            break;
        case 4:
            source << "FINDROBOTS " << random.Below(400) << "\nSCAN\nIF FOUND = 1\nLET AIM = TARGETBEARING\n"
                   << "ENDIF\nENDSCAN\nFIRE AIM + 0.5\n";
            break;
        case 5:
            source << "FINDSHELLS " << random.Below(300) << "\nSHELLSCAN\nIF FOUND = 0\n"
                   << "LET V1 = SHELLHEADING + 90\nENDIF\nENDSHELLSCAN\n";
            break;
        case 6:
            source << "IF " << Expression(random, 2) << "\nTURN " << Expression(random, 1) << "\nELSE\nFIRE "
                   << Expression(random, 1) << "\nENDIF\n";
            break;
        case 7:
            source << "PRINT " << Expression(random, 2) << "\n";
            break;
        case 8:
            source << "SHIELD " << random.Below(61) << "\n";
            break;
        default:
            source << "PASS\n";
            break;
        }
    }
    source << "GOTO LOOP\n";
    return source.str();
}

struct Battle {
    std::string name;
    std::vector<std::string> slots;
    std::vector<std::string> options;
};

// Compiles SOURCE in the working directory into NAME.kvo; the golden battles
// load compiled programs only, so a change in how the battle tool treats a
// source slot cannot move them.
void Compile(const std::string& name, const fs::path& source)
{
    const ToolRun run = RunTool(
        {"compile", "--dictionary", (kDataDirectory / "Tavrin10.GOD").string(), "-o", name + ".kvo", source.string()});
    ASSERT_EQ(run.status, 0) << name << ":\n" << run.out << run.err;
}

std::vector<Battle> GoldenBattles()
{
    const std::vector<std::string> samples = {"sitter", "turret", "chaser", "wallrunner", "dodger"};
    std::vector<Battle> battles;
    for (const std::string& first : samples) {
        for (const std::string& second : samples) {
            if (first != second)
                battles.push_back({"duel-" + first + "-" + second, {first + ".kvo", second + ".kvo"}, {}});
        }
    }
    for (std::size_t left = 0; left < samples.size(); ++left) {
        std::vector<std::string> four;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i != left)
                four.push_back(samples[i] + ".kvo");
        }
        for (int rotation = 0; rotation < 2; ++rotation) {
            std::string name = "melee-without-" + samples[left] + "-" + std::to_string(rotation);
            battles.push_back({name, four, {}});
            std::rotate(four.begin(), four.begin() + 1, four.end());
        }
    }
    battles.push_back({"samples-with-gaps", {"-", "chaser.kvo", "-", "dodger.kvo"}, {}});
    battles.push_back({"samples-tick-limit", {"turret.kvo", "dodger.kvo"}, {"--max-ticks", "300"}});
    const std::string fixtureConfig = (kFixtureDirectory / "World.Cfg").string();
    battles.push_back(
        {"fixtures-hunters", {"hunter.kvo", "hunter.kvo", "hunter.kvo", "hunter.kvo"}, {"--config", fixtureConfig}});
    battles.push_back({"fixtures-mixed", {"shooter.kvo", "talker.kvo", "hunter.kvo"}, {"--config", fixtureConfig}});
    for (int set = 0; set < 8; ++set) {
        std::vector<std::string> slots;
        for (int seat = 0; seat < 4; ++seat)
            slots.push_back("generated" + std::to_string(set * 4 + seat) + ".kvo");
        battles.push_back({"generated-" + std::to_string(set), slots, {"--max-ticks", "3000"}});
    }
    return battles;
}

std::map<std::string, std::string> ReadGolden()
{
    std::map<std::string, std::string> golden;
    std::istringstream lines(ReadText(kGoldenFile));
    for (std::string name, value; lines >> name >> value;)
        golden[name] = value;
    return golden;
}

// Compiles the golden battles' robots into the working directory.
void PrepareRobots()
{
    for (const std::string sample : {"sitter", "turret", "chaser", "wallrunner", "dodger"})
        Compile(sample, kDataDirectory / "robots" / (sample + ".dna"));
    for (const std::string fixture : {"hunter", "shooter", "talker"})
        fs::copy_file(kFixtureDirectory / (fixture + ".kvo"), fixture + ".kvo");
    Lcg random(20261220);
    for (int i = 0; i < 32; ++i) {
        const std::string name = "generated" + std::to_string(i);
        WriteText(name + ".dna", GeneratedRobot(random));
        Compile(name, name + ".dna");
    }
    fs::copy_file(kDataDirectory / "World.Cfg", "World.Cfg");
}

// Runs BATTLE with the tool at TOOL and the environment VARIABLES; its hash
// value as the golden file holds it, or "" after a failure.
std::string HashOf(const Battle& battle, const std::string& tool, const std::vector<std::string>& variables)
{
    std::vector<std::string> words = {"battle", "--quiet", "--json", "--record", "record.jsonl"};
    words.insert(words.end(), battle.options.begin(), battle.options.end());
    words.insert(words.end(), battle.slots.begin(), battle.slots.end());
    const ToolRun run = RunToolAt(tool, variables, words);
    EXPECT_EQ(run.status, 0) << battle.name << ": " << run.err;
    const std::string record = ReadText("record.jsonl");
    EXPECT_FALSE(record.empty()) << battle.name;
    if (run.status != 0 || record.empty())
        return "";
    std::ostringstream value;
    value << std::hex << Fnv1a(record) << "-" << Fnv1a(run.out);
    return value.str();
}

TEST(GoldenRecordsTest, EveryGoldenBattleRecordsAsBefore)
{
    WorkingDirectory directory;
    PrepareRobots();
    const std::map<std::string, std::string> golden = ReadGolden();
    std::ostringstream found;
    for (const Battle& battle : GoldenBattles()) {
        const std::string value = HashOf(battle, WYRMELD_BINARY, {});
        ASSERT_FALSE(value.empty()) << battle.name;
        found << battle.name << " " << value << "\n";
        const auto expected = golden.find(battle.name);
        if (std::getenv("WYRMELD_UPDATE_GOLDEN") == nullptr) {
            ASSERT_NE(expected, golden.end()) << battle.name << " has no golden hash";
            EXPECT_EQ(value, expected->second) << battle.name << " records differently";
        }
    }
    if (const char* update = std::getenv("WYRMELD_UPDATE_GOLDEN"))
        WriteText(update, found.str());
}

// The same battles on another processor's libm and from another compiler:
// glibc picks its sin, cos and atan2 by processor (these tunables take the
// variants without AVX2 and FMA), and clang orders and inlines differently
// from gcc. The records must not move by one bit.
TEST(GoldenRecordsTest, EveryBuildAndLibmVariantRecordsTheGoldenBattles)
{
    struct Variant {
        std::string name;
        std::string tool;
        std::vector<std::string> variables;
    };
    const std::string withoutFma = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA";
    std::vector<Variant> variants = {{"glibc without AVX2 and FMA", WYRMELD_BINARY, {withoutFma}}};
#ifdef WYRMELD_CLANG_BINARY
    variants.push_back({"clang build", WYRMELD_CLANG_BINARY, {}});
    variants.push_back({"clang build, glibc without AVX2 and FMA", WYRMELD_CLANG_BINARY, {withoutFma}});
#endif
    WorkingDirectory directory;
    PrepareRobots();
    const std::map<std::string, std::string> golden = ReadGolden();
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        for (const Battle& battle : GoldenBattles()) {
            const auto expected = golden.find(battle.name);
            ASSERT_NE(expected, golden.end()) << battle.name << " has no golden hash";
            EXPECT_EQ(HashOf(battle, variant.tool, variant.variables), expected->second)
                << battle.name << " records differently";
        }
    }
}

}  // namespace
