#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/battle_frames.h"
#include "world/battle_file.h"

namespace wyrmeld {

// The battle as an animated GIF, as "wyrmeld render" draws it: the battle run
// from its start to the last event of the range (or its end, or its tick
// limit), each event of the range one frame at Tavrin's pace. Nothing and the
// reason when a program cannot be loaded, no event lies in the range, or the
// encoder fails.
std::optional<std::vector<std::uint8_t>> RenderBattleGif(const BattleFile& battle, const FrameOptions& options,
                                                         std::string& reason);

}  // namespace wyrmeld
