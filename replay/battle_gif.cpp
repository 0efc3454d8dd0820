/*
 * Replays a battle from its start and encodes the events in the requested range as a GIF. The
 * driver runs the events, the painter turns those in range into pictures, and its sink adds each
 * one to the animation, so a failed encoding stops the loop through the painter. Events before the
 * range are still run, because the later ones depend on them.
 */
#include "replay/battle_gif.h"

#include <algorithm>

#include "render/image_files.h"
#include "robot/configuration.h"
#include "world/world.h"

namespace wyrmeld {

std::optional<std::vector<std::uint8_t>> RenderBattleGif(const BattleFile& battle, const FrameOptions& options,
                                                         std::string& reason)
{
    const int size = static_cast<int>(World::kArenaSize) * options.scale;
    GifAnimation animation(size, size);
    FramePainter painter(
        options, [&](const RasterImage& frame, int delay, std::int64_t) { return animation.AddFrame(frame, delay); });
    BattleDriver driver(painter);
    // A carry of its own, as a fresh run of the battle tool starts with.
    ConfigurationCarry carry;
    const std::vector<RobotProgram> slots = battle.Slots();
    driver.Start(ConfigurationSource{battle.configurationName, &battle.configuration, &carry}, slots);
    for (std::size_t seat = 0; seat < battle.seats.size(); ++seat) {
        // Seats count from 0 and robots from 1. An occupied seat with no robot after the start
        // means its program did not load.
        if (battle.seats[seat] && driver.GetWorld().FindRobot(static_cast<std::int32_t>(seat + 1)) == nullptr) {
            reason = "the program of robot " + std::to_string(seat + 1) + " cannot be loaded";
            return std::nullopt;
        }
    }
    // With a range of 100 to 200 and a limit of 150, the run stops after event 150.
    const std::int64_t lastTick = std::min(options.to, battle.maxTicks);
    while (driver.Running() != BattleTimer::None && driver.EventsRun() < lastTick && !painter.Failed()) {
        if (!driver.RunNextEvent().ran)
            break;
    }
    if (painter.Failed()) {
        // The painter fails only when AddFrame returned false, so this call is made just to fetch
        // the stored reason.
        animation.Finish(reason);
        return std::nullopt;
    }
    if (painter.FramesMade() == 0) {
        reason = "no tick to draw: the battle ended at tick " + std::to_string(driver.EventsRun()) + ", before " +
                 std::to_string(options.from);
        return std::nullopt;
    }
    return animation.Finish(reason);
}

}  // namespace wyrmeld
