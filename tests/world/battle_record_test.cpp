#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/world/world_fixture.h"
#include "world/battle_record.h"

namespace wyrmeld {
namespace {

using test_support::AddEmptySlot;
using test_support::AddProgram;
using test_support::IdleProgram;
using test_support::Place;

TEST(BattleRecordTest, WritesOneLineWithEveryKeyInItsPlace)
{
    World world;
    AddEmptySlot(world);
    Tank& robot = *AddProgram(world, IdleProgram());
    Place(robot, 20.25, 480.0);
    robot.Dash().SetPower(40);
    robot.Shield().SetPower(30);
    robot.Shield().On();
    robot.Cannon().SetPower(75);
    robot.SetDamage(12);
    EnergyStore shot(40);
    world.shells.Fire(0.1, 480.0, shot, -90, 2);
    const std::vector<std::string> messages = {"ROBO( 2)  LINE(   3)  VALUE(7.000000)", "quote \" back \\ tab \t"};
    const std::vector<DestroyedRobot> destroyed = {{3, 100, 5}, {1, 40, 0}};
    EventReport report;
    report.ran = true;
    report.tick = 57;
    report.kind = BattleTimer::Battle;
    report.over = true;
    report.linger = 2;
    report.messages = messages;
    report.destroyed = destroyed;
    std::string line = "previous\n";
    AppendRecordLine(line, report, world);
    EXPECT_EQ(line, "previous\n"
                    "{\"tick\":57,\"kind\":\"battle\",\"over\":true,\"linger\":2,"
                    "\"robots\":[{\"n\":2,\"x\":20.25,\"y\":480,\"dir\":0,\"speed\":0,\"damage\":12,"
                    "\"battery\":59900,\"pool\":20,\"dash\":{\"power\":40,\"damage\":0,\"buffer\":40},"
                    "\"shield\":{\"power\":30,\"damage\":0,\"buffer\":20,\"on\":true},"
                    "\"cannon\":{\"power\":75,\"damage\":0,\"buffer\":20}}],"
                    "\"shells\":[{\"id\":0,\"x\":0.1,\"y\":480,\"heading\":-90,\"power\":40,\"owner\":2}],"
                    "\"messages\":[\"ROBO( 2)  LINE(   3)  VALUE(7.000000)\",\"quote \\\" back \\\\ tab \\u0009\"],"
                    "\"destroyed\":[3,1]}\n");
}

TEST(BattleRecordTest, AnEmptyStartupEventHasEmptyLists)
{
    World world;
    EventReport report;
    report.tick = 1;
    report.kind = BattleTimer::Startup;
    std::string line;
    AppendRecordLine(line, report, world);
    EXPECT_EQ(line, "{\"tick\":1,\"kind\":\"startup\",\"over\":false,\"linger\":0,\"robots\":[],\"shells\":[],"
                    "\"messages\":[],\"destroyed\":[]}\n");
}

TEST(BattleRecordTest, DoublesReadBackExactly)
{
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {501.99999999999994, "501.99999999999994"},
        {-0.0, "-0"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendJsonNumber(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

// JSON text must be valid UTF-8 whatever bytes a file name or a trace text
// holds: well-formed sequences pass as they are, every other byte becomes
// U+FFFD, and control characters, quotes and backslashes are escaped.
TEST(BattleRecordTest, JsonStringsAreValidUtf8)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain.kvo", "\"plain.kvo\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\x1b[31m", "\"tab\\u0009here\\u001b[31m\""},
        {"\xe8\xbb\x8a.kvo", "\"\xe8\xbb\x8a.kvo\""},              // a three-byte letter
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},              // a four-byte one
        {"bad\xff.kvo", "\"bad\\ufffd.kvo\""},                     // never a UTF-8 byte
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                        // an overlong slash
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
        {"cut\xe8\xbb", "\"cut\\ufffd\\ufffd\""},                  // a sequence cut off
        {"\x80x", "\"\\ufffdx\""},                                 // a stray continuation
        {std::string("nul\0in", 6), "\"nul\\u0000in\""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.in);
        std::string out;
        AppendJsonString(out, test.in);
        EXPECT_EQ(out, test.out);
    }
}

}  // namespace
}  // namespace wyrmeld
