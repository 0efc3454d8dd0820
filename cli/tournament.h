#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/battle_run.h"
#include "world/battle_driver.h"

namespace wyrmeld::cli {

// One robot of a tournament. The same file given twice is two entries.
struct TournamentEntry {
    std::string file;  // as given on the command line
    std::string name;  // unique among the entries (see NameEntries)
    RobotProgram program;
    std::string hash;  // ContentHash of the program's bytes
};

// One battle: the entry in each seat (robot n sits in seat n - 1), or -1 for
// an empty selector.
struct TournamentJob {
    std::int64_t id = 0;  // from 1, in the order of the schedule
    std::array<int, 4> seats{-1, -1, -1, -1};
};

// A battle's outcome once it has run; a battle stopped by Ctrl-C has none.
struct TournamentResult {
    bool done = false;
    BattleOutcome outcome;
};

// The file's base name without its extension; names that would be equal get
// "#1", "#2", ... in the order the entries were given.
void NameEntries(std::vector<TournamentEntry>& entries);

// A short hash of bytes, for spotting a file that changed between a plan and
// its run: 64-bit FNV-1a, 16 hexadecimal digits.
std::string ContentHash(std::string_view bytes);

inline constexpr std::uint64_t kMostBattles = 10000000;

// The battles of a tournament of count entries, in a fixed order: every
// ordered pair as a duel, then every set of four entries (or sample sets of
// them, drawn reproducibly from the seed) in each of its four rotations of
// the seats. nullopt when there would be more than kMostBattles.
std::optional<std::vector<TournamentJob>> ScheduleJobs(std::size_t count, bool duels, bool melee,
                                                       std::optional<std::uint64_t> sample, std::uint64_t seed);

// Whether the program holds a Fire request among its instructions (the
// request instruction, or a call frame of it), read from offset 0 as the
// disassembler lists them. Only the order of running depends on it, never a
// result.
bool CanFire(std::span<const std::uint8_t> image);

// The order in which the workers start the jobs, as indices into jobs: the
// battles expected to run longest first, so that none of them starts late
// and runs on alone while the other workers wait. A battle in which no
// seated program can fire is expected to run to the tick limit; the others
// keep the order of the schedule.
std::vector<std::size_t> RunOrder(std::span<const TournamentEntry> entries, std::span<const TournamentJob> jobs);

// Runs the jobs on workers threads: each worker takes the next job of
// RunOrder from one counter and stores the outcome at the job's index, so
// the results never depend on the order of running or on which worker
// finished first. Each battle owns its driver, its
// world and its configuration carry; the programs and the configuration text
// are shared read-only. When stop becomes true, running battles are dropped
// and no new ones start. finished counts the battles done.
void RunJobs(std::span<const TournamentEntry> entries, const std::string& configurationText,
             std::span<const TournamentJob> jobs, std::int64_t maxTicks, unsigned workers,
             std::vector<TournamentResult>& results, const std::atomic<bool>& stop, std::atomic<std::size_t>& finished);

// One entry's line of the standings.
struct Standing {
    std::size_t entry = 0;
    std::int64_t battles = 0;
    std::int64_t wins = 0;
    std::int64_t survivals = 0;  // to the end of an undecided battle
    std::int64_t losses = 0;
    std::int64_t survivalTicks = 0;
    std::int64_t damageDealt = 0;
    std::int64_t damageTaken = 0;
    std::int64_t shots = 0;
    std::int64_t hits = 0;
    std::int64_t points = 0;  // 3 a win, 1 a survival

    double MeanSurvivalTicks() const;
};

// The standings over the battles done, best first: most wins, then the
// longest mean survival, then the most damage dealt, then the order given.
std::vector<Standing> ComputeStandings(std::span<const TournamentEntry> entries, std::span<const TournamentJob> jobs,
                                       std::span<const TournamentResult> results);

// Everything the outputs show.
struct TournamentReport {
    std::span<const TournamentEntry> entries;
    std::span<const TournamentJob> jobs;
    std::span<const TournamentResult> results;
    std::span<const Standing> standings;
    bool partial = false;
};

// {"battles": [{"id", "seats", "result", "stats"}...], "standings": [...],
// "partial"}: one battle or standing a line.
std::string TournamentJson(const TournamentReport& report);
// The standings as comma-separated values with a header line.
std::string StandingsCsv(const TournamentReport& report);
// The standings as an aligned table for a terminal.
std::string StandingsTable(const TournamentReport& report);
// One self-contained page: the standings, the duel win matrix and a bar per
// robot, in inline SVG, without scripts.
std::string TournamentPage(const TournamentReport& report);

// The plan of a tournament: everything a run on another machine needs.
struct TournamentPlan {
    std::int64_t maxTicks = kDefaultMaxTicks;
    std::string configurationPath;  // empty for none: the default parts
    std::string configurationHash;
    std::vector<TournamentEntry> entries;  // without programs when read back
    std::vector<TournamentJob> jobs;
};

std::string WritePlan(const TournamentPlan& plan);
// nullopt with the reason in problem when the text is not a plan.
std::optional<TournamentPlan> ReadPlan(std::string_view text, std::string& problem);

// One shard's results: the whole plan, the shard, and a line per battle run.
struct ShardResults {
    TournamentPlan plan;
    std::string planText;
    std::uint64_t shard = 0;  // from 1
    std::uint64_t shards = 0;
    std::vector<std::pair<std::int64_t, BattleOutcome>> outcomes;
};

// The jobs (indices into plan.jobs) of shard k of n: every n-th, from k - 1.
std::vector<std::size_t> ShardJobs(std::size_t jobCount, std::uint64_t shard, std::uint64_t shards);

std::string WriteShardResults(std::string_view planText, std::uint64_t shard, std::uint64_t shards,
                              std::span<const TournamentJob> jobs, std::span<const TournamentResult> results);
std::optional<ShardResults> ReadShardResults(std::string_view text, std::string& problem);

}  // namespace wyrmeld::cli
