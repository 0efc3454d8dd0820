/*
 * Paints battle events into one reused image and passes each picture to the sink, as long as the
 * driver's event count lies in the chosen range and the sink has not refused a picture.
 */
#include "render/battle_frames.h"

#include <utility>

namespace wyrmeld {

FramePainter::FramePainter(const FrameOptions& options, Sink sink)
    : options_(options),
      sink_(std::move(sink)),
      image_(static_cast<int>(World::kArenaSize) * options.scale, static_cast<int>(World::kArenaSize) * options.scale)
{}

bool FramePainter::InRange(const BattleDriver& driver) const
{
    return !failed_ && driver.EventsRun() >= options_.from && driver.EventsRun() <= options_.to;
}

void FramePainter::Emit(int delay, std::int64_t tick)
{
    // Counted before the sink answers, so a refused picture counts too.
    ++frames_;
    if (!sink_(image_, delay, tick))
        failed_ = true;
}

void FramePainter::StartupPicture(BattleDriver& driver)
{
    if (!InRange(driver))
        return;
    RasterContext context(image_);
    driver.PaintEmptyArena(context);
    Emit(kStartupHalfDelay, driver.EventsRun());
    if (failed_)
        return;
    // The robots are drawn over the empty arena still in image_.
    driver.PaintRobots(context);
    Emit(kStartupHalfDelay, driver.EventsRun());
}

void FramePainter::BattlePicture(BattleDriver& driver)
{
    if (!InRange(driver)) {
        // A refused picture also makes InRange false, so the rest of the battle takes this branch.
        driver.SkipBattlePicture();
        return;
    }
    RasterContext context(image_);
    driver.PaintBattle(context);
    Emit(kBattleEventDelay, driver.EventsRun());
}

}  // namespace wyrmeld
