// Reads an arbitrary parts configuration twice, from memory and from a file,
// and requires both readings to set every part alike. Then runs a short
// battle of four robots built from that configuration, whose programs raise
// every request with awkward arguments, so that hostile constants meet the
// energy arithmetic.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "machine/program_builder.h"
#include "robot/configuration.h"
#include "robot/parts.h"
#include "tests/support/programs.h"
#include "world/battle_driver.h"

namespace {

using wyrmeld::fuzz::Check;

struct PartsSet {
    wyrmeld::BatteryParts battery;
    wyrmeld::DashParts dash;
    wyrmeld::ShieldParts shield;
    wyrmeld::CannonParts cannon;

    wyrmeld::ConfiguredParts View() { return {battery, dash, shield, cannon}; }
};

// Everything the configuration can set, as raw words and double bits.
std::vector<std::int64_t> Snapshot(const PartsSet& parts)
{
    std::vector<std::int64_t> values;
    auto mounting = [&](const wyrmeld::Parts& part) {
        values.insert(values.end(), {part.X(), part.Y(), part.Weight(), part.MaxPower(), part.MaxConsumption()});
    };
    auto buffer = [&](const wyrmeld::EnergyBuffer& energy) {
        values.insert(values.end(), {energy.BufferSize(), energy.InputPower(), energy.Amount()});
    };
    auto bits = [&](double value) {
        std::int64_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        values.push_back(raw);
    };
    mounting(parts.battery);
    values.insert(values.end(), {parts.battery.Level(), parts.battery.OutPutLevel()});
    mounting(parts.dash);
    buffer(parts.dash.Buffer());
    bits(parts.dash.X());
    bits(parts.dash.Y());
    values.insert(values.end(), {parts.dash.Direction(), parts.dash.TargetDirection(), parts.dash.RemainingTurn()});
    mounting(parts.shield);
    buffer(parts.shield.Buffer());
    mounting(parts.cannon);
    buffer(parts.cannon.Buffer());
    return values;
}

// A program that raises every request the arena answers, its arguments
// taken in turn from ordinary and extreme values.
std::vector<std::uint8_t> BusyProgram(int robot)
{
    static constexpr double kArguments[] = {100.0, 45.0, -100.0, 1e9, 2147483648.0, 0.0, 360.5, -1e300};
    return wyrmeld::test_support::BusyProgram(robot, kArguments);
}

constexpr int kEvents = 60;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string path = wyrmeld::fuzz::ScratchPath(".cfg");
    wyrmeld::fuzz::WriteWholeFile(path, text);

    PartsSet fromMemory;
    wyrmeld::ResetPreviousConfigurationValue();
    wyrmeld::ReadConfiguration(text, fromMemory.View());
    const double previousFromMemory = wyrmeld::PreviousConfigurationValue();

    PartsSet fromFile;
    wyrmeld::ResetPreviousConfigurationValue();
    wyrmeld::LoadConfiguration(path, fromFile.View());
    Check(Snapshot(fromMemory) == Snapshot(fromFile), "a configuration reads the same from memory and from a file");
    const double previousFromFile = wyrmeld::PreviousConfigurationValue();
    Check(std::memcmp(&previousFromMemory, &previousFromFile, sizeof(double)) == 0,
          "both readings leave the same previous value");

    static const std::vector<wyrmeld::RobotProgram> slots = [] {
        std::vector<wyrmeld::RobotProgram> programs;
        for (int robot = 1; robot <= 4; ++robot)
            programs.push_back({"busy.kvo", BusyProgram(robot)});
        return programs;
    }();
    wyrmeld::BattleHooks hooks;
    wyrmeld::BattleDriver driver(hooks);
    wyrmeld::ResetPreviousConfigurationValue();
    driver.Start(path, slots);
    for (int event = 0; event < kEvents && driver.Running() != wyrmeld::BattleTimer::None; ++event)
        driver.RunNextEvent();
    return 0;
}
