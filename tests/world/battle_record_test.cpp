#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "robot/tank.h"
#include "tests/world/fixture_programs.h"
#include "tests/world/world_fixture.h"
#include "world/battle_driver.h"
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

// The record line written the plain way, one append per piece and every
// number by std::to_chars: what the writer's own number formatting and its
// reused buffer must reproduce byte for byte.
void AppendPlainNumber(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void AppendPlainNumber(std::string& out, std::int64_t value)
{
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void AppendPlainPart(std::string& out, const char* name, const Parts& part, const EnergyBuffer& buffer)
{
    out += std::string("\"") + name + "\":{\"power\":";
    AppendPlainNumber(out, std::int64_t{part.Power()});
    out += ",\"damage\":";
    AppendPlainNumber(out, std::int64_t{part.Damage()});
    out += ",\"buffer\":";
    AppendPlainNumber(out, std::int64_t{buffer.Amount()});
}

std::string PlainRecordLine(const EventReport& report, const World& world)
{
    std::string out = "{\"tick\":";
    AppendPlainNumber(out, report.tick);
    out += report.kind == BattleTimer::Startup ? ",\"kind\":\"startup\"" : ",\"kind\":\"battle\"";
    out += report.over ? ",\"over\":true" : ",\"over\":false";
    out += ",\"linger\":";
    AppendPlainNumber(out, std::int64_t{report.linger});
    out += ",\"robots\":[";
    const char* separator = "";
    world.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        out += separator;
        separator = ",";
        out += "{\"n\":";
        AppendPlainNumber(out, std::int64_t{robot->Number()});
        out += ",\"x\":";
        AppendPlainNumber(out, robot->X());
        out += ",\"y\":";
        AppendPlainNumber(out, robot->Y());
        out += ",\"dir\":";
        AppendPlainNumber(out, std::int64_t{robot->Direction()});
        out += ",\"speed\":";
        AppendPlainNumber(out, std::int64_t{robot->Speed()});
        out += ",\"damage\":";
        AppendPlainNumber(out, std::int64_t{robot->Damage()});
        out += ",\"battery\":";
        AppendPlainNumber(out, std::int64_t{robot->Battery().Level()});
        out += ",\"pool\":";
        AppendPlainNumber(out, std::int64_t{robot->Pool().Amount()});
        out += ",";
        AppendPlainPart(out, "dash", robot->Dash(), robot->Dash().Buffer());
        out += "},";
        AppendPlainPart(out, "shield", robot->Shield(), robot->Shield().Buffer());
        out += robot->Shield().State() == ShieldParts::kOn ? ",\"on\":true}," : ",\"on\":false},";
        AppendPlainPart(out, "cannon", robot->Cannon(), robot->Cannon().Buffer());
        out += "}}";
    });
    out += "],\"shells\":[";
    separator = "";
    world.shells.inFlight.ForEach([&](std::string_view id, const std::unique_ptr<Shell>& shell) {
        out += separator;
        separator = ",";
        out += "{\"id\":";
        out += id;
        out += ",\"x\":";
        AppendPlainNumber(out, shell->X());
        out += ",\"y\":";
        AppendPlainNumber(out, shell->Y());
        out += ",\"heading\":";
        AppendPlainNumber(out, std::int64_t{shell->Heading()});
        out += ",\"power\":";
        AppendPlainNumber(out, std::int64_t{shell->Power()});
        out += ",\"owner\":";
        AppendPlainNumber(out, std::int64_t{shell->Owner()});
        out += "}";
    });
    out += "],\"messages\":[";
    separator = "";
    for (const std::string& message : report.messages) {
        out += separator;
        separator = ",";
        AppendJsonString(out, message);
    }
    out += "],\"destroyed\":[";
    separator = "";
    for (const DestroyedRobot& robot : report.destroyed) {
        out += separator;
        separator = ",";
        AppendPlainNumber(out, std::int64_t{robot.number});
    }
    out += "]}\n";
    return out;
}

// Whole battles, every event's line from the battle's writer and from
// AppendRecordLine against the plain line: a melee of hunters firing at each
// other to the end (shells in flight, robots destroyed), and a mixed one with
// a trace message, a shooter and an empty slot.
TEST(BattleRecordTest, BattlesRecordAsThePlainWriter)
{
    using namespace test_support;
    const std::vector<std::uint8_t> hunter = HunterProgram().Bytes();
    const std::vector<std::uint8_t> shooter = ShooterProgram().Bytes();
    const std::vector<std::uint8_t> talker = TalkerProgram().Bytes();
    struct Case {
        const char* name;
        std::vector<RobotProgram> slots;
    };
    const Case cases[] = {
        {"four hunters", std::vector<RobotProgram>(4, RobotProgram{"hunter.kvo", hunter})},
        {"shooter, talker, nobody, hunter",
         {RobotProgram{"shooter.kvo", shooter}, RobotProgram{"talker.kvo", talker}, RobotProgram{},
          RobotProgram{"hunter.kvo", hunter}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BattleHooks hooks;
        BattleDriver driver(hooks);
        driver.Start(FixtureConfig(), test.slots);
        RecordLineWriter writer;
        int events = 0;
        bool sawShell = false;
        while (driver.Running() != BattleTimer::None && events < 5000) {
            const EventReport& report = driver.RunNextEvent();
            if (!report.ran)
                break;
            ++events;
            sawShell = sawShell || driver.GetWorld().shells.inFlight.Size() > 0;
            const std::string plain = PlainRecordLine(report, driver.GetWorld());
            std::string appended = "before\n";
            AppendRecordLine(appended, report, driver.GetWorld());
            ASSERT_EQ(writer.Write(report, driver.GetWorld()), plain) << "event " << events;
            ASSERT_EQ(appended, "before\n" + plain) << "event " << events;
        }
        EXPECT_GT(events, 100);
        EXPECT_TRUE(sawShell);
    }
}

// One writer over whole battles in which the world it reads jumps about:
// back to a snapshot taken earlier (the writer's kept texts are from later
// events), and now and then a line of a copy of the world made in between,
// whose robots and shells are the same figures in other objects. Every line
// must be the plain line. The battles have a robot that stands still for
// good, robots destroyed, shells appearing and vanishing, and more shells
// in flight at once than the writer keeps texts for.
TEST(BattleRecordTest, BattlesJumpingBackAndCopiedRecordAsThePlainWriter)
{
    using namespace test_support;
    const RobotProgram hunter{"hunter.kvo", HunterProgram().Bytes()};
    const RobotProgram shooter{"shooter.kvo", ShooterProgram().Bytes()};
    const RobotProgram idle{"idle.kvo", IdleProgram().Bytes()};
    struct Case {
        const char* name;
        std::vector<RobotProgram> slots;
        int snapshotAt;  // the event after which the snapshot is taken
        int restoreAt;   // the event after which the battle goes back to it
    };
    const Case cases[] = {
        {"hunters around an idle robot", {hunter, idle, hunter, hunter}, 30, 150},
        {"four shooters", {shooter, shooter, shooter, shooter}, 60, 200},
        {"shooter, idle, hunter", {shooter, idle, hunter, RobotProgram{}}, 5, 90},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BattleHooks hooks;
        BattleDriver driver(hooks);
        driver.Start(FixtureConfig(), test.slots);
        RecordLineWriter writer;
        BattleSnapshot snapshot;
        World copy;
        bool restored = false;
        bool sawDestroyed = false;
        bool sawStill = false;
        std::size_t mostShells = 0;
        std::size_t shellsBefore = 0;
        bool sawShellsVanish = false;
        std::vector<std::pair<double, double>> before;
        for (int event = 1; driver.Running() != BattleTimer::None && event < 3000; ++event) {
            const EventReport& report = driver.RunNextEvent();
            if (!report.ran)
                break;
            const World& world = driver.GetWorld();
            ASSERT_EQ(writer.Write(report, world), PlainRecordLine(report, world)) << "event " << event;
            if (event % 7 == 0) {
                copy.CopyFrom(world);
                ASSERT_EQ(writer.Write(report, copy), PlainRecordLine(report, copy)) << "copy at event " << event;
            }
            sawDestroyed = sawDestroyed || !report.destroyed.empty();
            const std::size_t shells = world.shells.inFlight.Size();
            mostShells = std::max(mostShells, shells);
            sawShellsVanish = sawShellsVanish || shells < shellsBefore;
            shellsBefore = shells;
            std::vector<std::pair<double, double>> places;
            world.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
                places.emplace_back(robot->X(), robot->Y());
            });
            for (std::size_t i = 0; i < places.size() && places.size() == before.size(); ++i)
                sawStill = sawStill || places[i] == before[i];
            before = places;
            if (event == test.snapshotAt)
                snapshot = driver.Snapshot();
            if (event == test.restoreAt && !restored) {
                driver.Restore(snapshot);
                restored = true;
            }
        }
        EXPECT_TRUE(restored);
        EXPECT_TRUE(sawDestroyed);
        EXPECT_TRUE(sawStill);
        EXPECT_TRUE(sawShellsVanish);
        if (std::string_view(test.name) == "four shooters") {
            EXPECT_GT(mostShells, 8u);
        }
    }
}

// The writer's kept texts are by robot number from 1 to 4 and by the place
// of the first shells; robots with other numbers and shells with ids longer
// than the writer keeps, or past its places, are written afresh each time,
// and lines of such events between ordinary ones must not disturb the kept
// texts.
TEST(BattleRecordTest, RobotsAndShellsOutsideTheKeptTextsRecordAsThePlainWriter)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> numbers;    // of the robots, in roster order
        std::vector<std::string> shellNames;  // of the shells, in list order
    };
    const Case cases[] = {
        {"ordinary", {1, 2, 3, 4}, {"0", "1", "2"}},
        {"numbers outside 1 to 4", {0, 5, -1, 2147483647}, {"3"}},
        {"ids of 16 and 17 characters", {1, 2}, {"1234567890123456", "12345678901234567", "4"}},
        {"a long id first", {3}, {std::string(300, '7'), "0", "1"}},
        {"more shells than kept places", {4, 1}, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        {"no robots, no shells", {}, {}},
        {"ordinary again", {1, 2, 3, 4}, {"1", "2", "0"}},
    };
    RecordLineWriter writer;
    for (int round = 0; round < 3; ++round) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) + ", round " + std::to_string(round));
            World world;
            for (const std::int32_t number : test.numbers) {
                world.nextNumber = number;
                Tank* robot = AddProgram(world, IdleProgram());
                ASSERT_NE(robot, nullptr);
                Place(*robot, 100.0 + number % 7, 200.5 + round);
            }
            for (std::size_t i = 0; i < test.shellNames.size(); ++i) {
                EnergyStore shot(40);
                world.shells.inFlight.Insert(std::make_unique<Shell>(10.0 * static_cast<double>(i), 0.5 * round, shot,
                                                                     static_cast<std::int32_t>(i) * 30, 1 + round),
                                             test.shellNames[i]);
            }
            EventReport report;
            report.ran = true;
            report.tick = 100 + round;
            report.kind = BattleTimer::Battle;
            const std::string_view line = writer.Write(report, world);
            ASSERT_EQ(line, PlainRecordLine(report, world));
        }
    }
}

// Counts that move by a little from line to line, like the tick and a
// robot's battery, share their leading digits: one writer over runs of
// them that cross hundreds, change their number of digits, go below 100
// and below 0, and reach the ends of their types.
TEST(BattleRecordTest, CountsCrossingHundredsRecordAsThePlainWriter)
{
    struct Case {
        std::int64_t tick;
        std::int32_t battery;
    };
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {
        {98, 58067},
        {99, 58047},
        {100, 58028},
        {101, 58013},
        {199, 58000},
        {200, 57999},
        {201, 57900},
        {999, 57899},
        {1000, 100},
        {1001, 99},
        {1099, 100},
        {1100, 199},
        {1101, 200},
        {9999, 1000},
        {10000, 1099},
        {10001, 5},
        {10002, -1},
        {10003, -100},
        {10004, -150},
        {10005, 150},
        {10006, 105},
        {10007, kMost},
        {10008, kMost - 1},
        {10009, kMost - 100},
        {10010, kLeast},
        {10011, 100},
        {std::numeric_limits<std::int64_t>::max(), 101},
        {std::numeric_limits<std::int64_t>::max() - 1, 101},
        {std::numeric_limits<std::int64_t>::min(), 201},
    };
    World world;
    Tank& robot = *test_support::AddProgram(world, test_support::IdleProgram());
    RecordLineWriter writer;
    for (const Case& test : cases) {
        SCOPED_TRACE("tick " + std::to_string(test.tick) + ", battery " + std::to_string(test.battery));
        robot.Battery().SetTotalPower(test.battery);
        EventReport report;
        report.ran = true;
        report.tick = test.tick;
        report.kind = BattleTimer::Battle;
        ASSERT_EQ(writer.Write(report, world), PlainRecordLine(report, world));
    }
}

// One writer over many made-up events of the same world, against the plain
// line: every figure the writer keeps text for changes now and then, alone
// or with others, robots stand still for a while, shells sit at the edges of
// what doubles hold, and messages of every length up to far past the line's
// room carry quotes, control bytes and broken UTF-8.
TEST(BattleRecordTest, OneWriterFollowsEveryChangeAsThePlainLine)
{
    World world;
    std::vector<Tank*> robots;
    for (int i = 0; i < 4; ++i)
        robots.push_back(AddProgram(world, IdleProgram()));
    // Neighbouring doubles among them: a kept text must go by every bit.
    const double places[] = {8.0,
                             492.0,
                             250.5,
                             20.000000000000004,
                             491.99999999999994,
                             333.3333333333333,
                             0.1,
                             100.0,
                             std::nextafter(250.5, 0.0),
                             std::nextafter(250.5, 500.0)};
    const double edges[] = {0.0,
                            -0.0,
                            5e-324,
                            1e-300,
                            0.1,
                            -7.25,
                            123456789.125,
                            9007199254740993.0,
                            1e300,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    const std::string pieces[] = {"ROBO( 1)  LINE(   9)  VALUE(1.000000)",
                                  "\"",
                                  "\\",
                                  "\t\x01\x1f",
                                  "\xe8\xbb\x8a",
                                  "\xff\xc0\xaf",
                                  "\xed\xa0\x80",
                                  std::string("\0", 1)};
    std::mt19937 random(5);
    const auto pick = [&](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
    RecordLineWriter writer;
    for (int event = 1; event <= 600; ++event) {
        SCOPED_TRACE("event " + std::to_string(event));
        for (Tank* robot : robots) {
            // Each robot changes one figure in four events on the average.
            switch (pick(12)) {
            case 0:
                Place(*robot, places[pick(10)], places[pick(10)]);
                break;
            case 1:
                robot->Dash().SetDirection(pick(720) - 360);
                break;
            case 2:
                robot->SetDamage(pick(101));
                break;
            case 3:
                robot->Shield().SetPower(pick(60));
                if (pick(2) == 0)
                    robot->Shield().On();
                else
                    robot->Shield().Off();
                break;
            case 4:
                if (pick(4) == 0) {
                    // Figures of ten digits: the parts' run is longer than
                    // the text the writer keeps, and is written every time.
                    for (Parts* part : {static_cast<Parts*>(&robot->Dash()), static_cast<Parts*>(&robot->Shield()),
                                        static_cast<Parts*>(&robot->Cannon())})
                        part->SetMaxPower(std::numeric_limits<std::int32_t>::max());
                    robot->Shield().SetPower(std::numeric_limits<std::int32_t>::max() - pick(9));
                }
                robot->Cannon().SetPower(pick(2) == 0 ? pick(120) : std::numeric_limits<std::int32_t>::max());
                robot->Dash().SetPower(pick(2) == 0 ? pick(120) : std::numeric_limits<std::int32_t>::max() - pick(9));
                break;
            case 5:
                robot->Pool().Set(pick(2) == 0 ? pick(40) : std::numeric_limits<std::int32_t>::min());
                robot->Battery().SetTotalPower(pick(2) == 0 ? pick(70000) : std::numeric_limits<std::int32_t>::max());
                break;
            case 6:
                robot->Tick();
                break;
            default:
                break;
            }
        }
        if (pick(4) == 0) {
            EnergyStore shot(pick(100));
            world.shells.Fire(edges[pick(12)], edges[pick(12)], shot, pick(720) - 360, 1 + pick(4));
        }
        if (world.shells.inFlight.Size() > 6)
            world.shells.inFlight.Clear();
        std::vector<std::string> messages(static_cast<std::size_t>(pick(3)));
        for (std::string& message : messages) {
            const int length = pick(10) == 0 ? 20000 + pick(60000) : pick(40);
            while (static_cast<int>(message.size()) < length)
                message += pieces[pick(8)];
        }
        std::vector<DestroyedRobot> destroyed;
        for (int i = pick(3); i > 0; --i)
            destroyed.push_back({1 + pick(4), pick(101), pick(1000)});
        EventReport report;
        report.ran = true;
        report.tick = event;
        report.kind = event < 5 ? BattleTimer::Startup : BattleTimer::Battle;
        report.over = pick(20) == 0;
        report.linger = pick(3);
        report.messages = messages;
        report.destroyed = destroyed;
        ASSERT_EQ(writer.Write(report, world), PlainRecordLine(report, world));
    }
}

}  // namespace
}  // namespace wyrmeld
