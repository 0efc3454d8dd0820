#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "compiler/source_map.h"
#include "world/battle_file.h"

namespace wyrmeld {

// A battle ready for the viewer: what it is made of, and for each seat the
// source map of a program compiled for it here, with the source it came from.
struct LoadedBattle {
    BattleFile battle;
    std::array<std::optional<SourceMap>, 4> maps;
    std::array<std::string, 4> sources;
    // The file it was opened from (a battle file), empty for robots.
    std::string battlePath;
};

// The most robots a battle holds.
inline constexpr std::size_t kMostRobots = 4;
// The tick limit of a battle made of robots, the battle command's default.
inline constexpr std::int64_t kViewerMaxTicks = 100000;

// Opens a battle file; nothing and a one-line reason when it cannot be read
// or is not a battle file.
std::optional<LoadedBattle> LoadBattleFile(const std::string& path, std::string& reason);

// Makes a battle of up to four robots ("-" for an empty seat): compiled
// programs are read, sources compiled in memory with the dictionary found as
// the command-line tool finds it. The configuration is the given file, else
// World.Cfg found the same way; without one the robots get the default parts.
// Nothing and a one-line reason for a file that cannot be read, a source that
// does not compile cleanly, or more than four robots.
std::optional<LoadedBattle> LoadRobots(const std::vector<std::string>& programs,
                                       const std::optional<std::string>& configuration, std::string& reason);

// True for a name that ends in ".wyb" (any case).
bool IsBattleFileName(const std::string& path);

}  // namespace wyrmeld
