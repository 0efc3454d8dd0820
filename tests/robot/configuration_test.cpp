/*
 * Checks how the text of a configuration sets a robot's four parts and what the checker warns of.
 * A test builds fresh parts, feeds them lines of key and value, and compares their fields with the
 * expected ones. A key without a usable value takes the last value read, which is held in a carry:
 * either one of the whole program or one given with the source. Since that carry outlives a load,
 * tests reset it and case loops that depend on it do so again. Later tests compare loading from
 * memory with loading from files.
 */
#include "robot/configuration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/directories.h"
#include "tests/support/files.h"

namespace wyrmeld {
namespace {

// The four configured parts, fresh for every case, with a reading of every
// field the configuration can set.
struct PartsUnderTest {
    BatteryParts battery;
    DashParts dash;
    ShieldParts shield;
    CannonParts cannon;

    // Gives access to the parts themselves, not to copies, so what a load sets shows up in
    // Fields(). The object must therefore live until the load is done; a temporary does so when it
    // is made within the call.
    ConfiguredParts Configured() { return ConfiguredParts{battery, dash, shield, cannon}; }

    // Brings integers and doubles into one vector, so a single comparison also shows a field that
    // changed by mistake. The order must match kKeys, as tests use one index for both. Two pairs
    // are easily mixed up: dash.Parts::X() is the part's own position, set by Dash:X, while
    // dash.X() is set by Dash:TankX; and the cannon lists InputPower before BufferSize, the other
    // way round from dash and shield.
    std::vector<double> Fields() const
    {
        return {
            double(battery.X()),
            double(battery.Y()),
            double(battery.Weight()),
            double(battery.Level()),
            double(battery.OutPutLevel()),
            double(dash.Parts::X()),
            double(dash.Parts::Y()),
            double(dash.Weight()),
            double(dash.MaxPower()),
            double(dash.MaxConsumption()),
            dash.X(),
            dash.Y(),
            double(dash.Direction()),
            double(dash.Buffer().BufferSize()),
            double(dash.Buffer().InputPower()),
            double(shield.X()),
            double(shield.Y()),
            double(shield.Weight()),
            double(shield.MaxPower()),
            double(shield.MaxConsumption()),
            double(shield.Buffer().BufferSize()),
            double(shield.Buffer().InputPower()),
            double(cannon.X()),
            double(cannon.Y()),
            double(cannon.Weight()),
            double(cannon.MaxPower()),
            double(cannon.MaxConsumption()),
            double(cannon.Buffer().InputPower()),
            double(cannon.Buffer().BufferSize()),
        };
    }
};

// The order of PartsUnderTest::Fields.
const char* const kKeys[] = {
    "Battery:X",
    "Battery:Y",
    "Battery:Weight",
    "Battery:TotalPower",
    "Battery:OutPutLevel",
    "Dash:X",
    "Dash:Y",
    "Dash:Weight",
    "Dash:MaxPower",
    "Dash:MaxConsumption",
    "Dash:TankX",
    "Dash:TankY",
    "Dash:Direction",
    "Dash:BufferSize",
    "Dash:InputPower",
    "Shield:X",
    "Shield:Y",
    "Shield:Weight",
    "Shield:MaxPower",
    "Shield:MaxConsumption",
    "Shield:BufferSize",
    "Shield:InputPower",
    "Cannon:X",
    "Cannon:Y",
    "Cannon:Weight",
    "Cannon:MaxPower",
    "Cannon:MaxConsumption",
    "Cannon:InputPower",
    "Cannon:BufferSize",
};

class ConfigurationTest : public testing::Test {
protected:
    // The previous value belongs to the whole program, so it is reset before a test, against what
    // ran earlier, and again after it, for tests outside this fixture.
    void SetUp() override { ResetPreviousConfigurationValue(); }
    void TearDown() override { ResetPreviousConfigurationValue(); }
};

TEST_F(ConfigurationTest, DefaultsAreZeroButTheCannonBuffer)
{
    PartsUnderTest parts;
    std::vector<double> expected(std::size(kKeys), 0.0);
    // Index 27 is Cannon:InputPower and 28 is Cannon:BufferSize, the only two fields that do not
    // start at 0.
    expected[27] = 5;
    expected[28] = 200;
    EXPECT_EQ(parts.Fields(), expected);
}

TEST_F(ConfigurationTest, EveryKeySetsItsOwnFieldOnly)
{
    for (std::size_t index = 0; index < std::size(kKeys); ++index) {
        SCOPED_TRACE(kKeys[index]);
        PartsUnderTest parts;
        std::vector<double> expected = parts.Fields();
        // 1234 differs from all defaults, so a key that sets nothing is noticed. It also shows
        // that Dash:Direction is stored as given and not brought into a circle of 360.
        expected[index] = 1234;
        ReadConfiguration(std::string(kKeys[index]) + " 1234\n", parts.Configured());
        EXPECT_EQ(parts.Fields(), expected);
    }
}

// Files list their keys in any order, some twice, between unknown ones: each
// key still sets its own field, whichever key the line before named.
TEST_F(ConfigurationTest, KeysInAnyOrderSetTheirFields)
{
    std::vector<std::size_t> inOrder(std::size(kKeys));
    for (std::size_t index = 0; index < inOrder.size(); ++index)
        inOrder[index] = index;
    std::vector<std::size_t> reversed(inOrder.rbegin(), inOrder.rend());
    std::vector<std::size_t> shuffled = inOrder;
    // A fixed seed gives the same order on each run, so a failure can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<std::size_t> twice = inOrder;
    twice.insert(twice.end(), reversed.begin(), reversed.end());
    // Jumps from the last key to the first and back, and names key 28 twice in a row: cases that a
    // search starting at the previous key's neighbour could get wrong.
    const std::vector<std::size_t> lastFirst = {28, 0, 27, 1, 14, 15, 28, 28, 0};
    const std::vector<std::size_t>* const orders[] = {&inOrder, &reversed, &shuffled, &twice, &lastFirst};
    for (const std::vector<std::size_t>* order : orders) {
        std::string text;
        PartsUnderTest parts;
        std::vector<double> expected = parts.Fields();
        for (std::size_t position = 0; position < order->size(); ++position) {
            const std::size_t index = (*order)[position];
            // The value grows with the position, so no two known keys in a text share one and the
            // later of two lines must win. In the doubled order, Battery:X gets 100 at position 0
            // and 157 at position 57.
            const double value = static_cast<double>(100 + position);
            text += std::string(kKeys[index]) + " " + std::to_string(100 + position) + "\n";
            // An unknown line after each known one moves the previous value but must not disturb
            // which field the next key finds.
            text += "Unknown:Key 1\n";
            expected[index] = value;
        }
        SCOPED_TRACE(text);
        // The last value read is that of the unknown key.
        ReadConfiguration(text, parts.Configured());
        EXPECT_EQ(parts.Fields(), expected);
        EXPECT_EQ(PreviousConfigurationValue(), 1.0);
    }
}

TEST_F(ConfigurationTest, DirectionSetsTheTargetAndStopsATurn)
{
    PartsUnderTest parts;
    // Starts a turn, so that the test can see it being cancelled: setting only the direction would
    // leave the target at 180.
    parts.dash.TurnTo(180, 2);
    ReadConfiguration("Dash:Direction 30\n", parts.Configured());
    EXPECT_EQ(parts.dash.Direction(), 30);
    EXPECT_EQ(parts.dash.TargetDirection(), 30);
    EXPECT_EQ(parts.dash.RemainingTurn(), 0);
}

TEST_F(ConfigurationTest, ValuesConvertByTheirField)
{
    struct Case {
        const char* text;
        std::size_t field;
        double value;
    };
    // Numbers are read as decimal doubles up to the first character that does not fit, so 0x1A
    // gives 0 and 5kg gives 5. Integer fields then drop the fraction towards zero: 120.9 becomes
    // 120 and -45.5 becomes -45. Values beyond 32 bits keep the low bits: 3000000000 - 4294967296
    // = -1294967296. A number too large for a double becomes infinity, which TankX keeps but an
    // integer field turns into 0.
    const Case cases[] = {
        {"Battery:TotalPower 120.9\n", 3, 120},
        {"Dash:Direction -45.5\n", 12, -45},
        {"Dash:TankX 250.5\n", 10, 250.5},
        {"Dash:TankY -0.25\n", 11, -0.25},
        {"Battery:X 0x1A\n", 0, 0},
        {"Battery:X 5kg\n", 0, 5},
        {"Battery:X 1.E5\n", 0, 100000},
        {"Battery:X .5e1\n", 0, 5},
        {"Battery:X +7\n", 0, 7},
        {"Battery:X 3e9\n", 0, -1294967296},  // low 32 bits
        {"Battery:X 1e400\n", 0, 0},
        {"Battery:X -1e400\n", 0, 0},
        {"Dash:TankX 1e400\n", 10, std::numeric_limits<double>::infinity()},
        {"Dash:TankX 1e-400\n", 10, 0.0},
        {"Battery:X\t\t 12\tjunk 99\n", 0, 12},
        {"   Battery:X 8\n", 0, 8},  // white space before the key is skipped
        {"Battery:X 9\r\n", 0, 9},
        {"Battery:X 6", 0, 6},                   // last line without a line end
        {"Battery:X 4\nBattery:X 11\n", 0, 11},  // the last one wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PartsUnderTest parts;
        ReadConfiguration(c.text, parts.Configured());
        EXPECT_EQ(parts.Fields()[c.field], c.value);
    }
}

TEST_F(ConfigurationTest, LinesThatSetNothing)
{
    // Only a line that begins with two slashes is a comment. Keys must match whole and in case,
    // and white space must part them from the value, so an equals sign makes one long unknown
    // word.
    const char* const texts[] = {
        "battery:x 5\n",  // keys are case-sensitive
        "Battery:X5\n",   // no white space: one unknown word
        "Battery:XY 5\n",   "//Battery:X 5\n", "// Battery:X 5\n",
        " //Battery:X 5\n",  // not a comment, but an unknown key
        "/Battery:X 5\n",   "Battery:X=5\n",   "\n\n\n",           "5\n", "",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        PartsUnderTest parts;
        const std::vector<double> before = parts.Fields();
        ReadConfiguration(text, parts.Configured());
        EXPECT_EQ(parts.Fields(), before);
    }
}

TEST_F(ConfigurationTest, MissingValueTakesThePreviousOne)
{
    struct Case {
        const char* name;
        const char* text;
        double x;
        double y;
    };
    // Any value read counts as the previous one, even under an unknown key, while comments and
    // lines without a number leave it alone. In "unknown keys count" X reads 42, the unknown key
    // reads 17, and Y, having no value, takes 17. A line that holds only 7 has 7 as its key, so
    // the value before it stays.
    const Case cases[] = {
        {"nothing read yet", "Battery:Y\n", 0, 0},
        {"previous line", "Battery:X 42\nBattery:Y\n", 42, 42},
        {"not a number", "Battery:X 42\nBattery:Y kg\n", 42, 42},
        {"inf is no number", "Battery:X 42\nBattery:Y inf\n", 42, 42},
        {"nan is no number", "Battery:X 42\nBattery:Y nan\n", 42, 42},
        {"a lone sign is no number", "Battery:X 42\nBattery:Y -\n", 42, 42},
        {"unknown keys count", "Battery:X 42\nUnknown:Key 17\nBattery:Y\n", 42, 17},
        {"lower-case keys count", "Battery:X 42\nbattery:y 17\nBattery:Y\n", 42, 17},
        {"a blank before // is no comment", " //Battery:X 5\nBattery:Y\n", 0, 5},
        {"comments do not count", "Battery:X 3\n//Battery:X 9\nBattery:Y\n", 3, 3},
        {"a lone number is a key without value", "Battery:X 3\n7\nBattery:Y\n", 3, 3},
        {"lines without a value do not count", "Battery:X 3\nUnknown\nBattery:Y\n", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture resets only once per test, so without this the 42 of one case would reach
        // the next.
        ResetPreviousConfigurationValue();
        PartsUnderTest parts;
        ReadConfiguration(c.text, parts.Configured());
        EXPECT_EQ(parts.battery.X(), c.x);
        EXPECT_EQ(parts.battery.Y(), c.y);
    }
}

TEST_F(ConfigurationTest, PreviousValueCarriesIntoTheNextLoad)
{
    PartsUnderTest first;
    ReadConfiguration("Battery:X 42\nUnknown 7.5\n", first.Configured());
    EXPECT_EQ(PreviousConfigurationValue(), 7.5);
    PartsUnderTest second;
    // The carried value is kept as a double and converted only by the field that takes it: TankX
    // gets 7.5, Battery:Y gets 7. The 42 that the first load put into X stays with the first
    // parts.
    ReadConfiguration("Dash:TankX\nBattery:Y\n", second.Configured());
    EXPECT_EQ(second.dash.X(), 7.5);
    EXPECT_EQ(second.battery.Y(), 7);
    EXPECT_EQ(second.battery.X(), 0);
}

// A battle's own carry starts at 0.0 and is the only one its loads move; the
// program's stays where it was. Text in memory and the file read alike.
TEST_F(ConfigurationTest, ABattlesOwnCarryLeavesTheProgramsAlone)
{
    const test_support::TemporaryDirectory directory;
    // The first line has no value and so shows what the carry held when the load began; the second
    // leaves 7.5 behind for the next load.
    const std::string text = "Battery:OutPutLevel\nUnknown 7.5\n";
    const std::string path = (directory.Path() / "World.Cfg").string();
    test_support::WriteText(path, text);
    // Sets the program's carry to 3, a value that neither the fresh carry nor the text would give,
    // so a mix-up shows.
    ReadConfiguration("Unknown 3\n", PartsUnderTest().Configured());

    struct Case {
        const char* name;
        // The source keeps pointers to the text and the carry, so both must outlive the load. A
        // null text means that the file at the path is read.
        ConfigurationSource (*source)(const std::string& path, const std::string& text, ConfigurationCarry& carry);
    };
    const Case cases[] = {
        {"file",
         [](const std::string& path, const std::string&, ConfigurationCarry& carry) {
             return ConfigurationSource{path, nullptr, &carry};
         }},
        {"text",
         [](const std::string&, const std::string& text, ConfigurationCarry& carry) {
             return ConfigurationSource{std::string(), &text, &carry};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new carry for each case starts at 0.0. The first load therefore sets the output level
        // to 0, and the second, starting from 7.5, sets it to 7.
        ConfigurationCarry carry;
        PartsUnderTest first;
        LoadConfiguration(c.source(path, text, carry), first.Configured());
        EXPECT_EQ(first.battery.OutPutLevel(), 0);
        EXPECT_EQ(carry.previousValue, 7.5);
        PartsUnderTest second;
        LoadConfiguration(c.source(path, text, carry), second.Configured());
        EXPECT_EQ(second.battery.OutPutLevel(), 7);
        EXPECT_EQ(PreviousConfigurationValue(), 3.0);
    }

    // Without a carry of its own, a source moves the program's.
    PartsUnderTest parts;
    // A null carry falls back to the program's: the first line takes the 3 set at the top of the
    // test, and the 7.5 is then left there.
    LoadConfiguration(ConfigurationSource{std::string(), &text, nullptr}, parts.Configured());
    EXPECT_EQ(parts.battery.OutPutLevel(), 3);
    EXPECT_EQ(PreviousConfigurationValue(), 7.5);
}

// Fills blanks between start and end until the whole is length characters long. The length must be
// at least that of both together, because the subtraction is unsigned.
std::string Padded(const std::string& start, std::size_t length, const std::string& end)
{
    return start + std::string(length - start.size() - end.size(), ' ') + end;
}

TEST_F(ConfigurationTest, LongLinesAreReadInPiecesOf255)
{
    struct Case {
        const char* name;
        std::string text;
        double x;
        double y;
    };
    // A line longer than 255 characters goes on as a new line with a key of its own. In the case
    // of 256 the first piece ends in 12345 and the 6 left over becomes a key without a value, so
    // Battery:Y takes 12345. A line end right after 255 characters ends that piece and adds
    // nothing.
    const Case cases[] = {
        // 300 characters: the second piece starts with its own key.
        {"300 characters", Padded("Battery:X 7", 255, "") + Padded("Battery:Y 9", 45, "") + "\n", 7, 9},
        // Exactly 255: one line, the value at its very end is read whole.
        {"exactly 255", Padded("Battery:X", 255, "12345") + "\nBattery:Y\n", 12345, 12345},
        // 256: the last digit starts a line of its own.
        {"256", Padded("Battery:X", 256, "123456") + "\nBattery:Y\n", 12345, 12345},
        {"254 and its line end", Padded("Battery:X", 254, "1234") + "\nBattery:Y 3\n", 1234, 3},
        // A 255-character piece without a line end after it.
        {"255 at the end", Padded("Battery:X", 255, "77"), 77, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPreviousConfigurationValue();
        PartsUnderTest parts;
        ReadConfiguration(c.text, parts.Configured());
        EXPECT_EQ(parts.battery.X(), c.x);
        EXPECT_EQ(parts.battery.Y(), c.y);
    }
}

TEST_F(ConfigurationTest, LongKeysNeverMatch)
{
    const std::string longKey(200, 'K');
    // Starts with a known key, so a comparison that stopped at the known key's length would
    // wrongly set Battery:X.
    const std::string longKnownKey = "Battery:X" + std::string(150, 'x');
    PartsUnderTest parts;
    ReadConfiguration(longKey + " 9\n" + longKnownKey + " 5\nBattery:Y\n", parts.Configured());
    EXPECT_EQ(parts.battery.X(), 0);
    // Their values still count as the previous value.
    EXPECT_EQ(parts.battery.Y(), 5);

    // A key that fills the whole piece.
    PartsUnderTest whole;
    // The 600 characters make three pieces, of 255, 255 and 90, each a key without a value.
    ReadConfiguration(std::string(600, 'Z'), whole.Configured());
    EXPECT_EQ(whole.Fields(), PartsUnderTest().Fields());
}

TEST_F(ConfigurationTest, TextEndsAtANulByte)
{
    PartsUnderTest parts;
    const char text[] = "Battery:X 5\0 Battery:Y 6\nBattery:Y 7\n";
    // The length is passed because a view made from the pointer alone would stop at the NUL. The 1
    // taken off is the literal's own closing NUL.
    ReadConfiguration(std::string_view(text, sizeof text - 1), parts.Configured());
    EXPECT_EQ(parts.battery.X(), 5);
    // The NUL cuts off only the rest of its own line: Battery:Y 6 is lost, but the line after it
    // is read and gives 7.
    EXPECT_EQ(parts.battery.Y(), 7);

    // A NUL byte next to a comment's slashes: a line is a comment by its
    // first two characters before the NUL, and sets nothing either way.
    const std::string_view nothing[] = {
        std::string_view("//\0Battery:X 5\n", 15),
        std::string_view("/\0/Battery:X 5\n", 15),
        std::string_view("\0//Battery:X 5\n", 15),
        std::string_view("/\0\n", 3),
    };
    for (const std::string_view text : nothing) {
        // Printed through PrintToString so that the NUL shows in the trace as an escape.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        ResetPreviousConfigurationValue();
        PartsUnderTest untouched;
        ReadConfiguration(text, untouched.Configured());
        EXPECT_EQ(untouched.Fields(), PartsUnderTest().Fields());
        // Had the 5 been read as a value, even under an unknown key, it would be the previous
        // value here.
        EXPECT_EQ(PreviousConfigurationValue(), 0.0);
    }
}

// Enough for a battle: energy, output and cannons that charge and fire shells with energy.
const std::string kPlayable =
    "Battery:TotalPower 60000\nBattery:OutPutLevel 30\nCannon:MaxPower 100\nCannon:MaxConsumption 40\n";

TEST_F(ConfigurationTest, CheckWarnsOfEachProblem)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> warnings;
    };
    // The warnings about the configuration as a whole carry the name without a line number, as
    // they come from the final values and not from one line.
    const std::string empty = "cfg: Battery:TotalPower is 0: every robot's battery is empty, so every robot is "
                              "destroyed as soon as the battle starts";
    const std::string noShells =
        "cfg: Cannon:MaxPower is 0 and Cannon:MaxConsumption 0: shells carry no energy, so no robot can be damaged";
    const Case cases[] = {
        {"playable", kPlayable, {}},
        {"comments, blank and short lines", "// Battery:TotalPowr 1\n\n  \n\t\n" + kPlayable + "x", {}},
        {"unknown key",
         "Battery:TotalPowr 60000\n" + kPlayable,
         {"cfg:1: unknown key 'Battery:TotalPowr'; the line sets nothing"}},
        {"misspelt key leaves the battery empty",
         "Battery:TotalPowr 60000\nBattery:OutPutLevel 30\n"
         "Cannon:MaxPower 100\nCannon:MaxConsumption 40\n",
         {"cfg:1: unknown key 'Battery:TotalPowr'; the line sets nothing", empty}},
        {"keys are case-sensitive",
         kPlayable + "dash:maxpower 5\n",
         {"cfg:5: unknown key 'dash:maxpower'; the line sets nothing"}},
        {"a blank before // is no comment",
         kPlayable + " //Dash:MaxPower 5\n",
         {"cfg:5: unknown key '//Dash:MaxPower'; the line sets nothing"}},
        {"no value",
         kPlayable + "Dash:MaxPower\n",
         {"cfg:5: 'Dash:MaxPower' has no value; it takes the last value read, 40"}},
        {"no number",
         kPlayable + "Shield:MaxPower 7.5\nDash:MaxPower kg\n",
         {"cfg:6: 'Dash:MaxPower' has no value; it takes the last value read, 7.5"}},
        {"unknown key without value",
         kPlayable + "Dash:Speed\n",
         {"cfg:5: unknown key 'Dash:Speed'; the line sets nothing"}},
        {"a value taken over can empty the battery",
         "Cannon:MaxPower 100\nCannon:MaxConsumption 40\n"
         "Battery:OutPutLevel -3\nBattery:TotalPower\n",
         {"cfg:4: 'Battery:TotalPower' has no value; it takes the last value read, -3",
          "cfg: Battery:TotalPower is -3: every robot's battery is empty, so every robot is destroyed as soon as "
          "the battle starts"}},
        {"empty", "", {empty, noShells}},
        {"garbage", "\x01\x02\x7f\n", {"cfg:1: unknown key '?\?\?'; the line sets nothing", empty, noShells}},
        {"long key cut short",
         kPlayable + std::string(60, 'K') + " 1\n",
         {"cfg:5: unknown key '" + std::string(40, 'K') + "...'; the line sets nothing"}},
        {"no output",
         "Battery:TotalPower 60000\nCannon:MaxPower 100\nCannon:MaxConsumption 40\n",
         {"cfg: Battery:OutPutLevel is 0: the battery never feeds the robots' parts, so no robot can move, shield "
          "or fire"}},
        {"cannons that never charge",
         kPlayable + "Cannon:InputPower 0\n",
         {"cfg: Cannon:InputPower is 0 and Cannon:BufferSize 200: the cannons never charge, so no robot can fire"}},
        {"cannons without room",
         kPlayable + "Cannon:BufferSize -1\n",
         {"cfg: Cannon:InputPower is 5 and Cannon:BufferSize -1: the cannons never charge, so no robot can fire"}},
        {"shots that round to nothing",
         kPlayable + "Cannon:MaxConsumption 1\nCannon:MaxPower 99\n",
         {"cfg: Cannon:MaxPower is 99 and Cannon:MaxConsumption 1: shells carry no energy, so no robot can be "
          "damaged"}},
        // The reader's pieces keep the number of the line they come from.
        {"a long line counts once",
         std::string(300, ' ') + "\nBattery:TotalPowr 1\n" + kPlayable,
         {"cfg:2: unknown key 'Battery:TotalPowr'; the line sets nothing"}},
        {"a line of exactly 255",
         "//" + std::string(253, ' ') + "\nBattery:TotalPowr 1\n" + kPlayable,
         {"cfg:2: unknown key 'Battery:TotalPowr'; the line sets nothing"}},
        {"the rest of a long line",
         "//" + std::string(253, ' ') + "Tail 1\n" + kPlayable,
         {"cfg:1: unknown key 'Tail'; the line sets nothing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckConfiguration(c.text, "cfg"), c.warnings);
    }
}

TEST_F(ConfigurationTest, CheckListsTenLineProblemsThenCountsTheRest)
{
    std::string text = kPlayable;
    std::vector<std::string> expected;
    for (int line = 5; line < 5 + 13; ++line) {
        text += "Unknown" + std::to_string(line) + " 1\n";
        if (expected.size() < kMostConfigurationLineProblems)
            expected.push_back("cfg:" + std::to_string(line) + ": unknown key 'Unknown" + std::to_string(line) +
                               "'; the line sets nothing");
    }
    // 13 problems less the 10 listed leave 3. The number is written out, so it must change along
    // with kMostConfigurationLineProblems.
    expected.push_back("cfg: 3 more lines with problems");
    EXPECT_EQ(CheckConfiguration(text, "cfg"), expected);
}

TEST_F(ConfigurationTest, CheckChangesNothingTheReaderKeeps)
{
    PartsUnderTest first;
    // Leaves 7.5 as the program's previous value, the state which the checks below must read but
    // not move.
    ReadConfiguration("Unknown 7.5\n", first.Configured());
    // The check starts from the value the next load would start from ...
    EXPECT_EQ(CheckConfiguration(kPlayable + "Cannon:InputPower\nDash:MaxPower\n", "cfg"),
              (std::vector<std::string>{"cfg:5: 'Cannon:InputPower' has no value; it takes the last value read, 40",
                                        "cfg:6: 'Dash:MaxPower' has no value; it takes the last value read, 40"}));
    // With the key on the first line nothing has been read before it, so the warning names the 7.5
    // left by the load. Above, the four playable lines come first and both keys take 40.
    EXPECT_EQ(CheckConfiguration("Dash:MaxPower\n" + kPlayable, "cfg"),
              (std::vector<std::string>{"cfg:1: 'Dash:MaxPower' has no value; it takes the last value read, 7.5"}));
    // ... and leaves it as it was.
    EXPECT_EQ(PreviousConfigurationValue(), 7.5);
    PartsUnderTest second;
    // A real load after the checks still starts from 7.5, which the integer field takes as 7.
    ReadConfiguration("Battery:X\n", second.Configured());
    EXPECT_EQ(second.battery.X(), 7);
}

class ConfigurationFileTest : public ConfigurationTest {
protected:
    // Writes a file into the test's own directory and returns its path as the string that the
    // loading functions take.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = directory_.Path() / name;
        test_support::WriteText(path, text);
        return path.string();
    }

    test_support::TemporaryDirectory directory_;
};

TEST_F(ConfigurationFileTest, LoadsAFile)
{
    // Long enough to cross the reader's chunks, with the key at the end.
    std::string text;
    // The comments come to about 20,000 characters, and the keys that matter stand behind them.
    for (int line = 0; line < 1000; ++line)
        text += "// comment line " + std::to_string(line) + "\n";
    // A full piece of 255 characters with its value at the very end, so a piece broken at a
    // chunk's edge would lose or shorten the 250.
    text += Padded("Cannon:MaxPower", 255, "250") + "\n";
    // One line ends with a carriage return and the other does not; the return must not become part
    // of the value.
    text += "Battery:TotalPower 60000\r\nDash:TankX 250.5\n";
    PartsUnderTest parts;
    LoadConfiguration(Write("World.Cfg", text), parts.Configured());
    EXPECT_EQ(parts.cannon.MaxPower(), 250);
    EXPECT_EQ(parts.battery.Level(), 60000);
    EXPECT_EQ(parts.dash.X(), 250.5);
}

TEST_F(ConfigurationFileTest, MissingOrUnreadableFileLeavesTheDefaults)
{
    // A file that does not exist, a directory in place of a file, and an empty path: in each case
    // the load sets nothing and reports no failure to the caller.
    const std::string paths[] = {(directory_.Path() / "absent.cfg").string(), directory_.Path().string(), ""};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        PartsUnderTest parts;
        LoadConfiguration(path, parts.Configured());
        EXPECT_EQ(parts.Fields(), PartsUnderTest().Fields());
    }
}

TEST_F(ConfigurationFileTest, CheckReadsTheFileAsTheReaderDoes)
{
    std::string text;
    for (int line = 0; line < 1000; ++line)
        text += "// comment line " + std::to_string(line) + "\n";
    text += kPlayable + "Dash:TankZ 250\n";
    const std::string path = Write("World.Cfg", text);
    EXPECT_EQ(CheckConfigurationFile(path),
              std::vector<std::string>{path + ":1005: unknown key 'Dash:TankZ'; the line sets nothing"});

    const std::string absent = (directory_.Path() / "absent.cfg").string();
    // A file that cannot be read gets one warning of its own and is then judged like an empty
    // text, by what the default parts would do in a battle.
    EXPECT_EQ(CheckConfigurationFile(absent),
              (std::vector<std::string>{
                  "cannot read '" + absent + "' (No such file or directory); every robot gets the default parts",
                  absent + ": Battery:TotalPower is 0: every robot's battery is empty, so every robot is destroyed "
                           "as soon as the battle starts",
                  absent + ": Cannon:MaxPower is 0 and Cannon:MaxConsumption 0: shells carry no energy, so no "
                           "robot can be damaged"}));
}

// Texts held in memory are split and read once and their readings applied
// to every later load; files are read afresh each time. Both must set the
// same parts, leave the same carry and warn of the same problems, for any
// text and any order of loads: made-up texts of known keys with and without
// values, unknown and overlong keys, comments, long lines, NUL bytes and
// carriage returns, loaded alternately so that each load meets another
// text's readings or its own.
TEST_F(ConfigurationFileTest, TextsReadOnceLoadAsTheirFiles)
{
    // The padded piece of 300 characters is split after 255: Shield:MaxPower stands alone in the
    // first part and takes the previous value, while 50 begins the second as a key without a
    // value. Together with the keys that have no value, this makes the result depend on the carry
    // and so on the loads before.
    const std::vector<std::string> pieces = {
        "Battery:TotalPower 60000",
        "Dash:MaxPower",
        "Dash:MaxPower 100",
        "  Cannon:MaxPower   12.5abc",
        "Shield:X 1e3",
        "Dash:TankX 250.25",
        "Dash:Direction -90",
        "Cannon:BufferSize",
        "Battery:OutPutLevel 30",
        "Nothing:Here 4",
        "Nothing:Here",
        "// Battery:TotalPower 5",
        "x",
        "",
        std::string(140, 'K') + " 9",
        Padded("Shield:MaxPower", 300, "50"),
        std::string("Battery:X 3\0Battery:Y 4", 24),
        "Battery:Weight 2\r",
    };
    // The generator's numbers are fixed by the standard and used directly, so the seed gives the
    // same texts everywhere.
    std::mt19937 random(20);
    std::vector<std::string> texts;
    for (int round = 0; round < 40; ++round) {
        std::string text;
        // Up to 11 lines; with none the text is empty, which must load like an empty file.
        const int lines = static_cast<int>(random() % 12);
        for (int line = 0; line < lines; ++line) {
            text += pieces[random() % pieces.size()];
            // The last line lacks its line end about half the time, and one line end in four has a
            // carriage return.
            if (line + 1 < lines || random() % 2 == 0)
                text += random() % 4 == 0 ? "\r\n" : "\n";
        }
        texts.push_back(text);
    }
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < texts.size(); ++i)
        paths.push_back(Write("case" + std::to_string(i) + ".cfg", texts[i]));

    // Both carries start at 0.0 and run through all the loads without a reset, so once they differ
    // a later key without a value can show it in the parts too.
    ConfigurationCarry fromText;
    ConfigurationCarry fromFile;
    // Loads 3i + 1 and 3i + 2 use text i, which gives the same text twice running, and each third
    // load picks one at random. 200 loads bring load / 3 up to 66, enough to go through all 40
    // texts.
    for (int load = 0; load < 200; ++load) {
        // Runs of the same text, as the robots of one battle, and changes.
        const std::size_t which = load % 3 == 0 ? random() % texts.size() : (load / 3) % texts.size();
        SCOPED_TRACE("text " + std::to_string(which) + ", load " + std::to_string(load));
        PartsUnderTest a;
        PartsUnderTest b;
        LoadConfiguration(ConfigurationSource{paths[which], &texts[which], &fromText}, a.Configured());
        LoadConfiguration(ConfigurationSource{paths[which], nullptr, &fromFile}, b.Configured());
        ASSERT_EQ(a.Fields(), b.Fields());
        // Compared as bits, so that 0.0 and -0.0 do not pass as equal.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(fromText.previousValue),
                  std::bit_cast<std::uint64_t>(fromFile.previousValue));
        // The path serves as the name for the text in memory as well, because it begins the
        // warnings and they are compared whole.
        ASSERT_EQ(CheckConfiguration(texts[which], paths[which]), CheckConfigurationFile(paths[which]));
    }
}

}  // namespace
}  // namespace wyrmeld
