#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "render/raster_context.h"
#include "world/battle_driver.h"

namespace wyrmeld {

// Which events of a battle become pictures, and their size.
struct FrameOptions {
    // The first and the last event drawn, counted as the record counts them.
    std::int64_t from = 1;
    std::int64_t to = std::numeric_limits<std::int64_t>::max();
    // Pixels per arena unit: the picture is 500 * scale pixels square.
    int scale = 1;
};

// Tavrin's pace, in hundredths of a second: a start-up event shows the empty
// arena for half a second, then the robots for half a second; a battle event
// shows for a tenth.
inline constexpr int kStartupHalfDelay = 50;
inline constexpr int kBattleEventDelay = 10;

// The hooks that draw a battle's pictures as the runtime window draws them,
// into a picture in memory, and hand each picture of an event in range to
// the sink: two for a start-up event (the empty arena, then the robots), one
// for a battle event. Outside the range the battle is drawn into nothing, so
// explosions play out exactly as they would on screen. The sink returns
// false to stop taking frames (a write failed); Failed() then tells.
//
//   FramePainter painter(options, [&](const RasterImage& frame, int delay, std::int64_t tick) {...});
//   BattleDriver driver(painter);
//   driver.Start(configuration, slots);
//   while (driver.Running() != BattleTimer::None && driver.RunNextEvent().ran) {}
class FramePainter final : public BattleHooks {
public:
    using Sink = std::function<bool(const RasterImage& frame, int delay, std::int64_t tick)>;

    FramePainter(const FrameOptions& options, Sink sink);

    void StartupPicture(BattleDriver& driver) override;
    void BattlePicture(BattleDriver& driver) override;

    bool Failed() const { return failed_; }
    // The events drawn so far whose pictures went to the sink.
    std::int64_t FramesMade() const { return frames_; }

private:
    bool InRange(const BattleDriver& driver) const;
    void Emit(int delay, std::int64_t tick);

    FrameOptions options_;
    Sink sink_;
    RasterImage image_;
    bool failed_ = false;
    std::int64_t frames_ = 0;
};

}  // namespace wyrmeld
