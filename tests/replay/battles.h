#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "tests/support/files.h"
#include "world/battle_file.h"

namespace wyrmeld::test_support {

// The shipped configuration and dictionary, read once.
inline const std::string& ShippedConfiguration()
{
    static const std::string text = ReadText(std::string(WYRMELD_DATA_DIR) + "/World.Cfg");
    return text;
}

inline const std::string& ShippedDictionary()
{
    static const std::string text = ReadText(std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD");
    return text;
}

// A battle of sources compiled in memory; an empty source is an empty seat.
inline BattleFile BattleOfSources(const std::vector<std::string>& sources, std::int64_t maxTicks = 100000)
{
    BattleFile battle;
    battle.configuration = ShippedConfiguration();
    battle.configurationName = "World.Cfg";
    battle.maxTicks = maxTicks;
    for (std::size_t seat = 0; seat < sources.size() && seat < 4; ++seat) {
        if (sources[seat].empty())
            continue;
        CompileResult result = CompileSourceText(sources[seat], ShippedDictionary());
        battle.seats[seat] = BattleFile::Seat{"robot" + std::to_string(seat + 1) + ".dna", std::move(result.program)};
    }
    return battle;
}

inline std::string SampleSource(std::string_view name)
{
    return ReadText(std::string(WYRMELD_DATA_DIR) + "/robots/" + std::string(name) + ".dna");
}

// A robot that counts its loops and traces the count; from the fourth loop
// on it adds 10 to M. Line 6 is the LET M.
inline constexpr std::string_view kCounterSource = "DRIVE 50\n"
                                                   "*LOOP\n"
                                                   "  LET N = N + 1\n"
                                                   "  PRINT N\n"
                                                   "  IF N ] 4\n"
                                                   "    LET M = M + 10\n"
                                                   "  ENDIF\n"
                                                   "GOTO LOOP\n";

}  // namespace wyrmeld::test_support
