// The readers take sources, dictionaries and configurations from files in
// blocks and from memory in one piece. Large generated inputs whose line ends,
// pieces and zero bytes fall across block boundaries must read alike both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "robot/configuration.h"
#include "robot/parts.h"
#include "tests/limits/limits_support.h"

namespace wyrmeld::test_support {
namespace {

const std::string kShippedDictionary = WYRMELD_DATA_DIR "/Tavrin10.GOD";

// Lines of every length from empty to beyond a piece, ending in LF or CR LF,
// now and then holding a zero byte after its first word. A line longer than a piece
// goes on with "#", so that its second piece is a comment line.
std::string GeneratedText(std::uint32_t seed, std::size_t size, const std::vector<std::string>& words)
{
    constexpr std::size_t kPiece = 254;
    static constexpr char kFiller[] = " +-*/()=!<>[]&|A1.E";
    // The raw generator with % instead of a library distribution: the standard fixes its sequence,
    // so a seed gives the same text with every standard library.
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        const std::string& word = words[random() % words.size()];
        std::string line = word;
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        // Blank words stay bare. Of the others, about one in four aims at up to 507 characters and
        // the rest at up to 39. A length below the word's own adds nothing: PRINT 400 with length
        // 3 stays as it is.
        const std::size_t length = blank ? 0 : random() % 4 == 0 ? random() % (2 * kPiece) : random() % 40;
        while (line.size() < length) {
            // sizeof counts the closing zero of kFiller, hence the 1 less. The # lands at index
            // 254, the first character of the second piece.
            line += line.size() == kPiece ? '#' : kFiller[random() % (sizeof kFiller - 1)];
        }
        // The position lies behind the word, so the word stays whole. A line without filler must
        // be left out, or the % below would divide by zero.
        if (line.size() > word.size() && random() % 50 == 0)
            line[word.size() + random() % (line.size() - word.size())] = '\0';
        line += random() % 3 == 0 ? "\r\n" : "\n";
        text += line;
    }
    return text;
}

void ExpectSameDiagnostics(const Compiler& left, const Compiler& right)
{
    // Leaves this helper when the counts differ; otherwise the loop could index past the end of
    // the shorter list.
    ASSERT_EQ(left.DiagnosticRecords().size(), right.DiagnosticRecords().size());
    for (std::size_t index = 0; index < left.DiagnosticRecords().size(); ++index) {
        const Diagnostic& one = left.DiagnosticRecords()[index];
        const Diagnostic& other = right.DiagnosticRecords()[index];
        EXPECT_EQ(one.line, other.line);
        EXPECT_EQ(one.message, other.message);
        EXPECT_EQ(one.note, other.note);
    }
}

TEST(ReaderLimits, LargeSourcesCompileAlikeFromAFileAndFromMemory)
{
    // Statements whose errors do not end the pass, so it reads the whole file.
    const std::vector<std::string> words = {"PRINT ", "LET A = ", "IF ", "#", "*L", "GOTO L", "", "   ", "\t"};
    ScratchDirectory directory;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const std::string text = GeneratedText(seed, 200 * 1024, words);
        const std::string path = directory.Write("robot.dna", text);
        Compiler fromMemory(kShippedDictionary);
        // Both sides get two passes on the same compiler, so anything the first leaves behind
        // counts in the comparison, which looks only at the state after the second.
        fromMemory.CompileText(text);
        fromMemory.CompileText(text);
        Compiler fromFile(kShippedDictionary);
        fromFile.CompileToMemory(path);
        fromFile.CompileToMemory(path);
        // Two empty outputs would be equal too; this shows that the pass got far into the text.
        EXPECT_GT(fromMemory.Output().size(), 10u * 1024u);
        EXPECT_EQ(fromFile.Output(), fromMemory.Output());
        ExpectSameDiagnostics(fromFile, fromMemory);
    }
}

TEST(ReaderLimits, LargeDictionariesReadAlikeFromAFileAndFromMemory)
{
    // Entries repeat, lack a number or carry text after it. A word without a number takes the
    // number of the line above, so a slip at one block edge can show in later entries as well.
    const std::vector<std::string> words = {"FIRE 50", "@F: 200", "#V 10000", "IF 2",        "",          " ",
                                            "X",       "@",       "#",        "LET 20 junk", "PRINT 400", "ENDIF 61"};
    ScratchDirectory directory;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const std::string text = GeneratedText(seed, 200 * 1024, words);
        // DictionaryText marks the string as the dictionary itself; a plain string, as in the next
        // line, is a path.
        Compiler fromMemory(Compiler::DictionaryText{text});
        Compiler fromFile(directory.Write("Tavrin10.GOD", text));
        // Sizes are checked first and fatally, because the loop below indexes both sides by the
        // count of the memory side.
        ASSERT_EQ(fromFile.Commands().Size(), fromMemory.Commands().Size());
        ASSERT_EQ(fromFile.Commands().Statements().Size(), fromMemory.Commands().Statements().Size());
        for (std::size_t index = 0; index < fromMemory.Commands().Statements().Size(); ++index) {
            EXPECT_EQ(fromFile.Commands().Statements()[index].name, fromMemory.Commands().Statements()[index].name);
            EXPECT_EQ(fromFile.Commands().Statements()[index].number, fromMemory.Commands().Statements()[index].number);
        }
        ASSERT_EQ(fromFile.Variables().Size(), fromMemory.Variables().Size());
        for (std::size_t index = 0; index < fromMemory.Variables().Size(); ++index) {
            EXPECT_EQ(fromFile.Variables()[index].name, fromMemory.Variables()[index].name);
            EXPECT_EQ(fromFile.Variables()[index].number, fromMemory.Variables()[index].number);
        }
    }
}

// Every field the parts configuration can set, doubles as their bits.
std::vector<std::int64_t> ConfiguredFields(const BatteryParts& battery, const DashParts& dash,
                                           const ShieldParts& shield, const CannonParts& cannon)
{
    std::vector<std::int64_t> fields;
    auto mounting = [&](const Parts& part) {
        fields.insert(fields.end(), {part.X(), part.Y(), part.Weight(), part.MaxPower(), part.MaxConsumption()});
    };
    auto buffer = [&](const EnergyBuffer& energy) {
        fields.insert(fields.end(), {energy.BufferSize(), energy.InputPower()});
    };
    auto bits = [&](double value) {
        std::int64_t raw = 0;
        // Bits rather than a double comparison, so that a NaN equals itself and 0.0 differs from
        // -0.0.
        std::memcpy(&raw, &value, sizeof raw);
        fields.push_back(raw);
    };
    mounting(battery);
    fields.insert(fields.end(), {battery.Level(), battery.OutPutLevel()});
    mounting(dash);
    buffer(dash.Buffer());
    // Asked of the dash itself, not through Parts as in mounting, so these can differ from the X
    // and Y already taken.
    bits(dash.X());
    bits(dash.Y());
    fields.push_back(dash.Direction());
    mounting(shield);
    buffer(shield.Buffer());
    mounting(cannon);
    buffer(cannon.Buffer());
    return fields;
}

TEST(ReaderLimits, LargeConfigurationsReadAlikeFromAFileAndFromMemory)
{
    // The file is read in blocks of 4 KiB; keys, values and line ends fall
    // across their boundaries.
    const std::vector<std::string> words = {"Battery:TotalPower 6",
                                            "Dash:TankX 2.5e1",
                                            "Shield:MaxPower -7",
                                            "Cannon:BufferSize",
                                            "Dash:Direction 1e400",
                                            "//",
                                            " //x",
                                            "",
                                            "Battery:X",
                                            "Unknown 9",
                                            "Cannon:X 0x1A",
                                            "Dash:Y 5kg"};
    ScratchDirectory directory;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        // 200 KiB is 50 blocks of 4 KiB, which gives each seed at least 49 boundaries.
        const std::string text = GeneratedText(seed, 200 * 1024, words);
        const std::string path = directory.Write("World.Cfg", text);
        // Index 0 is read from memory, 1 from the file; new parts for each seed keep earlier
        // values out.
        BatteryParts battery[2];
        DashParts dash[2];
        ShieldParts shield[2];
        CannonParts cannon[2];
        // The previous value lives outside the parts and outlasts a read, so both reads must start
        // from the same reset.
        ResetPreviousConfigurationValue();
        ReadConfiguration(text, {battery[0], dash[0], shield[0], cannon[0]});
        // Taken now, because the reset below clears it for the second read.
        const double previousFromMemory = PreviousConfigurationValue();
        ResetPreviousConfigurationValue();
        LoadConfiguration(path, {battery[1], dash[1], shield[1], cannon[1]});
        EXPECT_EQ(PreviousConfigurationValue(), previousFromMemory);
        EXPECT_EQ(ConfiguredFields(battery[1], dash[1], shield[1], cannon[1]),
                  ConfiguredFields(battery[0], dash[0], shield[0], cannon[0]));
        // Two reads that set nothing would agree as well, so two values from the word list are
        // checked.
        EXPECT_EQ(battery[0].Level(), 6);
        EXPECT_EQ(shield[0].MaxPower(), -7);
    }
    // Leaves nothing of this test's last value to tests that run later in the same process.
    ResetPreviousConfigurationValue();
}

}  // namespace
}  // namespace wyrmeld::test_support
