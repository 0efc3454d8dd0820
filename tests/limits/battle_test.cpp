// Battles a hostile program or configuration could otherwise turn into
// unbounded memory or undefined arithmetic: programs that flood the trace,
// configurations at the ends of the int32 range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/program_builder.h"
#include "robot/configuration.h"
#include "robot/tank.h"
#include "tests/limits/limits_support.h"
#include "tests/support/programs.h"
#include "world/battle_driver.h"

namespace wyrmeld::test_support {
namespace {

const std::string kShippedConfiguration = WYRMELD_DATA_DIR "/World.Cfg";

// Every step but one in a hundred queues a trace line.
std::vector<std::uint8_t> TraceFlood(int robot)
{
    ProgramBuilder program;
    program.Label("top");
    program.Load(robot * 1000.0);
    for (int line = 0; line < 100; ++line)
        program.Trace(line);
    program.Jump("top");
    return program.Bytes();
}

// A program that raises every request the arena answers, its arguments
// taken in turn from ordinary and extreme values.
std::vector<std::uint8_t> BusyProgram(int robot)
{
    static constexpr double kArguments[] = {100.0, 45.0, -100.0, 1e9, 2147483648.0, 0.0, 360.5, -1e300, 1.0, 99.0, 7.0};
    return test_support::BusyProgram(robot, kArguments);
}

std::vector<RobotProgram> FourOf(std::vector<std::uint8_t> (*make)(int))
{
    std::vector<RobotProgram> slots;
    for (int robot = 1; robot <= 4; ++robot)
        slots.push_back({"robot.kvo", make(robot)});
    return slots;
}

class CountingHooks final : public BattleHooks {
public:
    void Message(std::string_view) override { ++messages; }
    std::size_t messages = 0;
};

TEST(BattleLimits, AFloodOfTraceLinesIsDrainedEveryEvent)
{
    CountingHooks hooks;
    BattleDriver driver(hooks);
    driver.Start(kShippedConfiguration, FourOf(TraceFlood));
    for (int event = 0; event < BattleDriver::kStartupEvents; ++event)
        driver.RunNextEvent();
    ASSERT_EQ(driver.Running(), BattleTimer::Battle);

    std::size_t heapAfterWarmUp = 0;
    for (int event = 0; event < 3000; ++event) {
        SCOPED_TRACE(event);
        const std::size_t before = hooks.messages;
        const EventReport& report = driver.RunNextEvent();
        ASSERT_TRUE(report.ran);
        ASSERT_FALSE(report.over);
        // Four robots, thirty steps each, two in a hundred without a line.
        ASSERT_GE(report.messages.size(), 112u);
        ASSERT_LE(report.messages.size(), 120u);
        ASSERT_EQ(hooks.messages - before, report.messages.size());
        ASSERT_TRUE(driver.GetWorld().messages.IsEmpty());
        if (event == 200)
            heapAfterWarmUp = LiveHeapBytes();
    }
    // Hundreds of thousands of lines went by; the heap holds one event's worth.
    EXPECT_GT(hooks.messages, 300000u);
    ASSERT_GT(heapAfterWarmUp, 0u);
    EXPECT_LT(LiveHeapBytes(), heapAfterWarmUp + 64 * 1024);
}

// Every key of the parts configuration set to one value, then the lines
// that follow.
std::string EveryKey(const std::string& value, const std::string& rest = "")
{
    static const char* const kKeys[] = {
        "Battery:TotalPower",    "Battery:OutPutLevel", "Dash:MaxPower",     "Dash:MaxConsumption",
        "Dash:BufferSize",       "Dash:InputPower",     "Dash:Direction",    "Shield:MaxPower",
        "Shield:MaxConsumption", "Shield:BufferSize",   "Shield:InputPower", "Cannon:MaxPower",
        "Cannon:MaxConsumption", "Cannon:BufferSize",   "Cannon:InputPower",
    };
    std::string text;
    for (const char* key : kKeys)
        text += std::string(key) + " " + value + "\n";
    return text + rest;
}

TEST(BattleLimits, ConfigurationsAtTheEndsOfTheInt32RangeRunWithoutFault)
{
    struct Case {
        const char* name;
        std::string configuration;
        // How long the battle lasts at least and how many shells fly at
        // once, to show that the arithmetic ran.
        std::int64_t events;
        std::size_t shells;
    };
    const Case cases[] = {
        {"largest", EveryKey("2147483647"), 5, 0},
        {"smallest", EveryKey("-2147483648"), 5, 0},
        {"beyond the range, wrapped", EveryKey("1e18"), 5, 0},
        {"zero", EveryKey("0"), 5, 0},
        {"huge parts that cost nothing",
         EveryKey("2147483647", "Dash:MaxConsumption 0\nShield:MaxConsumption 0\nCannon:MaxConsumption 0\n"
                                "Battery:OutPutLevel 1000\n"),
         300, 0},
        {"huge parts that cost one",
         EveryKey("2147483647", "Dash:MaxConsumption 1\nShield:MaxConsumption 1\nCannon:MaxConsumption 1\n"
                                "Battery:OutPutLevel 100000\n"),
         300, 0},
        {"huge shots whose cost wraps",
         EveryKey("2147483647", "Battery:OutPutLevel 3000000\nDash:InputPower 1000\nShield:InputPower 1000\n"), 300, 0},
        {"huge cheap shots",
         EveryKey("2147483647", "Battery:OutPutLevel 3000000\nDash:InputPower 1000\nShield:InputPower 1000\n"
                                "Cannon:MaxConsumption 3\n"),
         300, 1},
    };
    ScratchDirectory directory;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = directory.Write("World.Cfg", test.configuration);
        ResetPreviousConfigurationValue();
        BattleHooks hooks;
        BattleDriver driver(hooks);
        driver.Start(path, FourOf(BusyProgram));
        std::size_t mostShells = 0;
        for (int event = 0; event < 300 && driver.Running() != BattleTimer::None; ++event) {
            driver.RunNextEvent();
            World& world = driver.GetWorld();
            world.roster.ForEach([](std::string_view, const std::unique_ptr<Tank>& robot) {
                ASSERT_GE(robot->Damage(), 0);
                ASSERT_LE(robot->Damage(), 100);
            });
            ASSERT_TRUE(world.messages.IsEmpty());
            mostShells = std::max(mostShells, world.shells.inFlight.Size());
        }
        EXPECT_GE(driver.EventsRun(), test.events);
        EXPECT_GE(mostShells, test.shells);
    }
}

}  // namespace
}  // namespace wyrmeld::test_support
