// Runs a whole battle of up to four arbitrary program images with the
// shipped parts configuration. The input is cut at "SLOT" into the images of
// slots 1 to 4; every piece is loaded as is, even an empty one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "world/battle_driver.h"

namespace {

using wyrmeld::fuzz::Check;

// Start-up, a few hundred battle events and, for a battle decided early, the
// fifty events that let it play out.
constexpr int kMaxEvents = 400;
// Every robot can queue at most one trace line per program step.
constexpr std::size_t kMaxMessagesPerEvent = 4 * wyrmeld::BattleDriver::kProgramStepsPerBattleEvent;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string configuration = std::string(WYRMELD_DATA_DIR) + "/World.Cfg";

    std::vector<wyrmeld::RobotProgram> slots;
    for (std::string_view piece : wyrmeld::fuzz::SplitInput(data, size, "SLOT", 4))
        slots.push_back({"fuzz.kvo", wyrmeld::fuzz::Bytes(piece)});

    wyrmeld::BattleHooks hooks;
    wyrmeld::BattleDriver driver(hooks);
    driver.Start(configuration, slots);
    for (int event = 0; event < kMaxEvents && driver.Running() != wyrmeld::BattleTimer::None; ++event) {
        const wyrmeld::EventReport& report = driver.RunNextEvent();
        wyrmeld::World& world = driver.GetWorld();
        Check(report.messages.size() <= kMaxMessagesPerEvent, "an event queues one trace line per step at most");
        Check(world.messages.IsEmpty(), "every event drains the world's messages");
        Check(report.destroyed.size() <= 4, "at most four robots leave the roster");
        int count = 0;
        world.IsBattleOver(count);
        Check(count >= 0 && count <= 4, "the roster holds at most four robots");
    }
    return 0;
}
