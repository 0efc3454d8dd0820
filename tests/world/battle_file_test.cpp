// The battle file's text: what is written reads back the same, programs and
// configuration bytes included, whatever bytes they hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "world/battle_file.h"

namespace wyrmeld {
namespace {

// Checks the battle file's Base64 coding on its own, then the whole round trip from a filled
// BattleFile through its text to a parsed one. The second test goes on to turn the parsed battle
// into robot slots, so a seat is followed from file to driver input.
TEST(BattleFile, Base64EncodesAndDecodesEveryLength)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // One, two and three leftover bytes give two, one and no padding signs. The last row reaches
    // both non-alphanumeric digits: 00 ff fe splits into the six-bit values 0, 15, 63, 62, hence
    // "AP/+".
    const Case cases[] = {
        {{}, ""},
        {{'f'}, "Zg=="},
        {{'f', 'o'}, "Zm8="},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{'f', 'o', 'o', 'b'}, "Zm9vYg=="},
        {{0x00, 0xff, 0xfe, 0x3e, 0x3f}, "AP/+Pj8="},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(EncodeBase64(test.bytes), test.text);
        EXPECT_EQ(DecodeBase64(test.text), test.bytes);
    }
    // In turn: a short group, one digit (six bits, less than a byte), a digit after padding, a
    // foreign character, padding before the last group, and leading padding.
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "Zg==Zg==", "=AAA"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DecodeBase64(bad));
    }
}

TEST(BattleFile, ReadsBackWhatItWrote)
{
    struct Case {
        const char* name;
        std::string configuration;
    };
    // The zero-byte row passes its length, 8, because construction from a plain literal would stop
    // after "A 1".
    const Case cases[] = {
        {"text", "Battery.TotalPower 60000\r\n// \"quoted\" \\ and a tab\t\n"},
        {"not UTF-8", "Dash.MaxPower 100 // \x82\xa0\xff\n"},
        {"a zero byte", std::string("A 1\0B 2\n", 8)},
        {"empty", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BattleFile battle;
        battle.seats[0] = BattleFile::Seat{"robots/a.kvo", {1, 0, 0, 0, 0, 0, 0, 0}};
        battle.seats[2] = BattleFile::Seat{"c \xe3\x81\x82.dna", {}};
        battle.configuration = test.configuration;
        battle.configurationName = "World.Cfg";
        battle.maxTicks = 4242;
        battle.programVersion = "1.0.0";
        std::string reason;
        const std::optional<BattleFile> read = ParseBattleFile(BattleFileText(battle), reason);
        // Stops here on failure, since the checks below dereference the result.
        ASSERT_TRUE(read) << reason;
        EXPECT_EQ(read->configuration, test.configuration);
        EXPECT_EQ(read->configurationName, "World.Cfg");
        EXPECT_EQ(read->maxTicks, 4242);
        EXPECT_EQ(read->programVersion, "1.0.0");
        ASSERT_TRUE(read->seats[0]);
        EXPECT_EQ(read->seats[0]->name, "robots/a.kvo");
        EXPECT_EQ(read->seats[0]->program, battle.seats[0]->program);
        EXPECT_FALSE(read->seats[1]);
        ASSERT_TRUE(read->seats[2]);
        EXPECT_EQ(read->seats[2]->name, "c \xe3\x81\x82.dna");
        EXPECT_TRUE(read->seats[2]->program.empty());
        EXPECT_FALSE(read->seats[3]);

        // An unset seat still takes a slot, keeping positions, while seat 2's empty program counts
        // as an image.
        const std::vector<RobotProgram> slots = read->Slots();
        ASSERT_EQ(slots.size(), 4u);
        EXPECT_EQ(slots[0].image, battle.seats[0]->program);
        EXPECT_FALSE(slots[1].image);
        EXPECT_TRUE(slots[1].file.empty());
        EXPECT_TRUE(slots[2].image);
    }
}

}  // namespace
}  // namespace wyrmeld
