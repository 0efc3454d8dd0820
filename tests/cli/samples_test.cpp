// The shipped sample robots: each compiles without a diagnostic, and battles
// between them end in a decision well before the tool's tick limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/directories.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using wyrmeld::test_support::RunTool;
using wyrmeld::test_support::ToolRun;
using wyrmeld::test_support::WorkingDirectory;

const fs::path kDataDirectory = WYRMELD_DATA_DIR;
const fs::path kRobotDirectory = kDataDirectory / "robots";

// The samples the player's reference names; more may be added beside them.
const std::vector<std::string> kSampleNames = {"sitter", "turret", "chaser", "wallrunner", "dodger"};

// The tool's default --max-ticks.
constexpr double kDefaultTickLimit = 100000;
// The samples are tuned so that a fight is decided within a few thousand
// battle ticks; a battle that takes longer means a tactic or World.Cfg broke.
constexpr double kDecisionBound = 8000;

// Just enough JSON to read the battle result.
struct Json {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    // An object's members as two parallel lists: a vector may hold the
    // incomplete Json, a pair may not.
    std::vector<std::string> memberNames;
    std::vector<Json> memberValues;

    const Json& operator[](std::string_view key) const
    {
        static const Json missing;
        for (std::size_t i = 0; i < memberNames.size(); ++i) {
            if (memberNames[i] == key)
                return memberValues[i];
        }
        return missing;
    }
    bool Has(std::string_view key) const
    {
        return std::find(memberNames.begin(), memberNames.end(), key) != memberNames.end();
    }
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    std::optional<Json> ReadDocument()
    {
        std::optional<Json> value = ReadValue();
        SkipBlanks();
        if (!value || position_ != text_.size())
            return std::nullopt;
        return value;
    }

private:
    void SkipBlanks()
    {
        while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_])))
            ++position_;
    }
    bool Take(char c)
    {
        SkipBlanks();
        if (position_ >= text_.size() || text_[position_] != c)
            return false;
        ++position_;
        return true;
    }
    bool TakeWord(std::string_view word)
    {
        if (text_.substr(position_, word.size()) != word)
            return false;
        position_ += word.size();
        return true;
    }
    std::optional<std::string> ReadString()
    {
        if (!Take('"'))
            return std::nullopt;
        std::string text;
        while (position_ < text_.size() && text_[position_] != '"') {
            if (text_[position_] == '\\' && position_ + 1 < text_.size())
                ++position_;
            text += text_[position_++];
        }
        if (!Take('"'))
            return std::nullopt;
        return text;
    }
    std::optional<Json> ReadValue()
    {
        SkipBlanks();
        if (position_ >= text_.size())
            return std::nullopt;
        Json value;
        const char first = text_[position_];
        if (first == '{') {
            value.kind = Json::Kind::Object;
            ++position_;
            if (Take('}'))
                return value;
            do {
                std::optional<std::string> name = ReadString();
                if (!name || !Take(':'))
                    return std::nullopt;
                std::optional<Json> member = ReadValue();
                if (!member)
                    return std::nullopt;
                value.memberNames.push_back(std::move(*name));
                value.memberValues.push_back(std::move(*member));
            } while (Take(','));
            return Take('}') ? std::optional<Json>(value) : std::nullopt;
        }
        if (first == '[') {
            value.kind = Json::Kind::Array;
            ++position_;
            if (Take(']'))
                return value;
            do {
                std::optional<Json> item = ReadValue();
                if (!item)
                    return std::nullopt;
                value.items.push_back(std::move(*item));
            } while (Take(','));
            return Take(']') ? std::optional<Json>(value) : std::nullopt;
        }
        if (first == '"') {
            std::optional<std::string> text = ReadString();
            if (!text)
                return std::nullopt;
            value.kind = Json::Kind::String;
            value.text = std::move(*text);
            return value;
        }
        if (TakeWord("null"))
            return value;
        if (TakeWord("true") || TakeWord("false")) {
            value.kind = Json::Kind::Boolean;
            value.boolean = text_[position_ - 4] == 't';
            return value;
        }
        const std::string rest(text_.substr(position_));
        char* end = nullptr;
        value.number = std::strtod(rest.c_str(), &end);
        if (end == rest.c_str())
            return std::nullopt;
        value.kind = Json::Kind::Number;
        position_ += static_cast<std::size_t>(end - rest.c_str());
        return value;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

// Every test runs in a fresh temporary working directory, so nothing the
// tool finds there by its bare name can stand in for the shipped data.
class SamplesTest : public ::testing::Test {
protected:
    // Compiles data/robots/NAME.dna into the working directory; returns the
    // program's file name.
    std::string CompileSample(const std::string& name)
    {
        const std::string program = name + ".kvo";
        const ToolRun result = RunTool({"compile", "--dictionary", (kDataDirectory / "Tavrin10.GOD").string(), "-o",
                                        program, (kRobotDirectory / (name + ".dna")).string()});
        EXPECT_EQ(result.status, 0) << name << ":\n" << result.out << result.err;
        EXPECT_EQ(result.out, "") << name;
        EXPECT_EQ(result.err, "") << name;
        return program;
    }

    // Runs one battle of the given slots (sample names, or "-" for none)
    // with the shipped World.Cfg and returns its JSON result.
    Json RunBattle(const std::vector<std::string>& slots)
    {
        std::vector<std::string> words = {"battle", "--json", "--quiet", "--config",
                                          (kDataDirectory / "World.Cfg").string()};
        for (const std::string& slot : slots)
            words.push_back(slot == "-" ? slot : CompileSample(slot));
        const ToolRun result = RunTool(words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::optional<Json> parsed = JsonReader(result.out).ReadDocument();
        EXPECT_TRUE(parsed.has_value()) << "not one JSON object:\n" << result.out;
        return parsed.value_or(Json{});
    }

    WorkingDirectory directory_;
};

TEST_F(SamplesTest, EverySampleCompilesWithoutDiagnostic)
{
    std::set<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(kRobotDirectory)) {
        if (entry.path().extension() != ".dna")
            continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        found.insert(name);
        const std::string program = CompileSample(name);
        // More than the 8 bytes of the closing jump back to the start.
        std::error_code error;
        EXPECT_GT(fs::file_size(program, error), 8u);
        EXPECT_FALSE(error) << error.message();
    }
    for (const std::string& name : kSampleNames)
        EXPECT_TRUE(found.count(name)) << name << ".dna is missing";
}

struct BattleCase {
    std::vector<std::string> slots;  // one per corner, "-" for an empty one
    // The robot number that must win; none where the fight is close enough
    // that the winner is whatever the battle gives.
    std::optional<int> winner;
};

// Every robot that shoots beats the sitter from any corner, and the dodger
// outlasts the chaser without a scratch; the closer fights only have to end.
const std::vector<BattleCase> kBattles = {
    {{"turret", "sitter"}, 1},
    {{"sitter", "chaser"}, 2},
    {{"sitter", "-", "wallrunner"}, 3},
    {{"dodger", "-", "-", "sitter"}, 1},
    {{"chaser", "dodger"}, 2},
    {{"turret", "chaser"}, std::nullopt},
    {{"chaser", "wallrunner"}, std::nullopt},
    {{"dodger", "turret"}, std::nullopt},
    {{"wallrunner", "dodger"}, std::nullopt},
    {{"turret", "wallrunner", "chaser", "dodger"}, std::nullopt},
    // The battle tools/play shows a new player: the first four by name.
    {{"chaser", "dodger", "sitter", "turret"}, std::nullopt},
};

std::string Describe(const BattleCase& battle)
{
    std::string text;
    for (const std::string& slot : battle.slots)
        text += (text.empty() ? "" : " ") + slot;
    return text;
}

TEST_F(SamplesTest, BattlesAreDecided)
{
    for (const BattleCase& battle : kBattles) {
        SCOPED_TRACE(Describe(battle));
        const Json result = RunBattle(battle.slots);

        ASSERT_EQ(result["decided"].kind, Json::Kind::Boolean);
        EXPECT_TRUE(result["decided"].boolean);
        ASSERT_EQ(result["decided_at"].kind, Json::Kind::Number);
        const double decidedAt = result["decided_at"].number;
        EXPECT_LT(decidedAt, kDecisionBound);
        EXPECT_LT(result["ticks"].number, kDefaultTickLimit);
        EXPECT_GE(result["ticks"].number, decidedAt);

        // One entry per robot that took part, in slot order.
        const Json& robots = result["robots"];
        std::vector<int> expectedNumbers;
        for (std::size_t slot = 0; slot < battle.slots.size(); ++slot) {
            if (battle.slots[slot] != "-")
                expectedNumbers.push_back(static_cast<int>(slot) + 1);
        }
        ASSERT_EQ(robots.items.size(), expectedNumbers.size());

        // The winner is the one robot still standing when the battle was
        // decided (it may still fall to a shell in flight afterwards); with
        // no winner, nobody was left.
        int survivor = 0;
        for (std::size_t i = 0; i < robots.items.size(); ++i) {
            const Json& robot = robots.items[i];
            const int number = static_cast<int>(robot["number"].number);
            EXPECT_EQ(number, expectedNumbers[i]);
            ASSERT_TRUE(robot.Has("destroyed_at"));
            const Json& destroyedAt = robot["destroyed_at"];
            if (destroyedAt.kind == Json::Kind::Null || destroyedAt.number >= decidedAt) {
                EXPECT_EQ(survivor, 0) << "robots " << survivor << " and " << number << " both survived";
                survivor = number;
            }
        }
        if (battle.winner) {
            ASSERT_EQ(result["winner"].kind, Json::Kind::Number);
            EXPECT_EQ(result["winner"].number, *battle.winner);
        }
        if (result["winner"].kind == Json::Kind::Null) {
            EXPECT_EQ(survivor, 0);
            continue;
        }
        EXPECT_EQ(result["winner"].number, survivor);
    }
}

}  // namespace
