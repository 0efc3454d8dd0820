#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_file.h"
#include "robot/configuration.h"
#include "world/battle_driver.h"
#include "world/battle_file.h"
#include "world/world.h"

namespace wyrmeld::cli {

// What the subcommands that run battles ("battle", "tournament") share: the
// checks and loading of their robot slots, the configuration lookup, the run
// of one battle to its end and its result object. Messages go to standard
// error as "wyrmeld COMMAND: ...".

inline constexpr std::int64_t kDefaultMaxTicks = 100000;

// Prints "wyrmeld COMMAND: WHAT" and gives the status of an unusable input.
int InputError(std::string_view command, std::string_view what);

// Parses a whole number of 0 or more; nullopt for anything else.
std::optional<std::int64_t> ParseCount(std::string_view text);

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending);

// How a slot's program is held: the battle lets the robot load a .kvo file
// itself, so that its bytes are held in memory only once; a tournament reads
// it once into memory and shares the bytes between all its battles.
enum class ProgramLoading { ByTheRobot, InMemory };

// Reads, checks or compiles one slot's program ("-" is an empty selector). A
// .dna source is compiled in memory in two passes, as the compiler window
// would; its diagnostics go to standard error. On an error prints it and
// returns its status.
std::optional<int> PrepareSlot(std::string_view command, const std::string& slot, ProgramLoading loading,
                               RobotProgram& program);

// What the result tells of one robot that took part.
struct RobotOutcome {
    std::int32_t number = 0;
    std::string file;
    std::optional<std::int64_t> destroyedAt;
    std::int32_t damage = 0;
    std::int32_t battery = 0;
    // What its shells did; not part of the battle's result object.
    ShotTally tally;
};

struct BattleOutcome {
    // The number of the first robot whose program could not be loaded, and
    // the loader's report; the battle then did not run.
    std::int32_t unloaded = 0;
    std::string loadReport;
    // The record reached its size limit and the battle was stopped there.
    bool recordFull = false;
    int winner = 0;
    bool decided = false;
    std::int64_t decidedAt = 0;
    std::int64_t ticks = 0;
    std::int64_t maxTicks = 0;
    std::vector<RobotOutcome> robots;
    // Stopped from outside before its end: the outcome tells nothing.
    bool interrupted = false;
};

// Takes the loaders' reports off standard output (see SetLoadReportReceiver),
// so that it holds only results; FightBattle hands the report of a failed
// load over in its outcome. LastLoadReport is the calling thread's last one.
void TakeLoadReports();
std::string LastLoadReport();

// Runs one battle from its start to its end (or the tick limit) with the
// window's driver; slotNames[n] is the file shown for robot n + 1. With a
// record, every event that ran is written to it as one line, while the
// record stays within maxRecordBytes; the battle stops at the first line
// that would pass the limit (recordFull) or could not be written. When stop
// is given and becomes true, the battle ends at once, interrupted.
BattleOutcome FightBattle(BattleDriver& driver, const ConfigurationSource& configuration,
                          std::span<const RobotProgram> programs, std::span<const std::string> slotNames,
                          std::int64_t maxTicks, OutputFile* record = nullptr,
                          std::uint64_t maxRecordBytes = UINT64_MAX, const std::atomic<bool>* stop = nullptr);

// A battle file's name ends so: such a slot stands for all four.
inline constexpr std::string_view kBattleFileExtension = ".wyb";

// Where a battle comes from: the slots with a configuration, or one battle
// file (the only slot).
struct BattleSource {
    std::optional<std::string> configuration;
    std::vector<std::string> slots;
    std::int64_t maxTicks = kDefaultMaxTicks;
    bool maxTicksGiven = false;  // it then replaces a battle file's limit
    bool needBytes = false;      // every program read into memory (to save it)
};

// Everything a battle is made from, ready to fight.
struct PreparedBattle {
    std::string configurationName;
    std::string configurationText;
    std::vector<RobotProgram> programs;
    std::vector<std::string> slotNames;  // shown for robots 1 to 4
    std::int64_t maxTicks = kDefaultMaxTicks;
    std::vector<std::string> inputs;  // every file read
};

// Reads a battle's configuration and programs, or its battle file. Before
// anything is read, checkOutputs gets the inputs to refuse an output that
// would replace one (it prints why and gives the status). On an error prints
// it and returns its status.
std::optional<int> PrepareBattle(std::string_view command, const BattleSource& source,
                                 const std::function<std::optional<int>(const std::vector<std::string>&)>& checkOutputs,
                                 PreparedBattle& battle);

// The slots' programs as a battle file holds them (every seat with bytes).
BattleFile ToBattleFile(const PreparedBattle& battle, std::string_view programVersion);

// The battle's result object, as "wyrmeld battle --json" prints it, without a
// line end: {"winner", "decided", "decided_at", "ticks", "robots": [...]}.
void AppendBattleJson(std::string& out, const BattleOutcome& outcome);

}  // namespace wyrmeld::cli
