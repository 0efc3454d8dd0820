/*
 * Plans the battles of a tournament, runs them on several threads and ranks the robots from the
 * outcomes. Jobs refer to robots by index into the entries, with -1 for an empty seat, and results
 * lie at the same index as their job; the scheduling, running, ranking and report functions all
 * rely on this. A tournament can also be split: the plan is written as text, each shard runs some
 * of its jobs, and a results file carries the plan with it so that it can be checked when read
 * back. Text formats count robots, seats and battles from 1, while the code's indexes count from
 * 0.
 */
#include "cli/tournament.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "base/little_endian.h"
#include "machine/instructions.h"
#include "world/battle_record.h"

namespace wyrmeld::cli {
namespace {

// The readers compare the whole first line with these headings, so a change to either one makes
// existing files unreadable.
constexpr std::string_view kPlanHeading = "wyrmeld tournament plan 1";
constexpr std::string_view kResultsHeading = "wyrmeld tournament results 1";
// Up to this many sets SampleSets lists them all and shuffles; above it, it draws at random. 84
// entries make 1,929,501 sets and are listed, 85 make 2,024,785 and are drawn. Moving the limit
// changes which sets a seed picks for the counts in between.
constexpr std::uint64_t kEnumeratedSets = 2000000;

// Numbers that are the same on every platform (the standard distributions
// are not): SplitMix64.
class SampleGenerator {
public:
    explicit SampleGenerator(std::uint64_t seed) : state_(seed) {}

    // The state moves on by a fixed step, and the shifts and multiplications scramble a copy of
    // it. All arithmetic is unsigned and wraps at 64 bits, which the method depends on.
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1; n must not be 0. Each call uses up one number of the sequence, so
    // adding or reordering calls changes the sample that a seed gives.
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }

private:
    std::uint64_t state_;
};

using Set = std::array<int, 4>;

// The number of sets of four among count, saturated far above any limit.
std::uint64_t SetCount(std::uint64_t count)
{
    // Fewer than four entries make no set, and the unsigned subtractions below would wrap for
    // them.
    if (count < 4)
        return 0;
    // Keeps the product within 64 bits: at 50000 entries it reaches about 1.04e18 before the last
    // division, but it grows with the fourth power of the count.
    if (count > 50000)
        return kMostBattles * 4;
    // Each division is exact: among k consecutive numbers one is divisible by k.
    const std::uint64_t sets = count * (count - 1) / 2 * (count - 2) / 3 * (count - 3) / 4;
    // For 5 entries the steps give 10, 10 and 5 sets. The cap leaves room for ScheduleJobs to
    // multiply by four again.
    return sets > kMostBattles * 4 ? kMostBattles * 4 : sets;
}

// Lists the sets in ascending order, with the members of each set ascending too. Five entries give
// {0,1,2,3}, {0,1,2,4}, {0,1,3,4}, {0,2,3,4} and {1,2,3,4}; fewer than four give an empty list.
// This is also the order in which std::array compares, so sorting a sample restores it.
std::vector<Set> EverySet(int count)
{
    std::vector<Set> sets;
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            for (int c = b + 1; c < count; ++c)
                for (int d = c + 1; d < count; ++d)
                    sets.push_back({a, b, c, d});
    return sets;
}

// sample distinct sets, in the order of EverySet.
std::vector<Set> SampleSets(int count, std::uint64_t sample, std::uint64_t seed)
{
    SampleGenerator generator(seed);
    // sample must not exceed this total: the shuffle would run off the end of the list, and the
    // drawing loop would wait for sets that do not exist. ScheduleJobs calls only with a smaller
    // sample.
    const std::uint64_t total = SetCount(static_cast<std::uint64_t>(count));
    if (total <= kEnumeratedSets) {
        std::vector<Set> sets = EverySet(count);
        // The first sample places of a Fisher-Yates shuffle.
        for (std::uint64_t i = 0; i < sample; ++i)
            std::swap(sets[i], sets[i + generator.Below(sets.size() - i)]);
        // The shuffle has put the chosen sets in the first places. Sorting them afterwards makes
        // the order of the battles independent of the order of drawing.
        sets.resize(sample);
        std::sort(sets.begin(), sets.end());
        return sets;
    }
    // Too many to list: draw sets and drop the repeats; the sample is then
    // a small part of all the sets.
    std::set<Set> drawn;
    // The size of the std::set grows only when a new set is inserted, so a repeat costs another
    // round and the loop ends with exactly sample different sets.
    while (drawn.size() < sample) {
        Set set{};
        // i moves on only when the drawn entry is not yet in the set: after 7 and 3, another 7 is
        // thrown away and the third place is drawn again.
        for (std::size_t i = 0; i < set.size();) {
            const int entry = static_cast<int>(generator.Below(static_cast<std::uint64_t>(count)));
            if (std::find(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(i), entry) ==
                set.begin() + static_cast<std::ptrdiff_t>(i))
                set[i++] = entry;
        }
        // Sorted members make equal sets compare equal: 7, 3, 9, 1 and 1, 3, 7, 9 are the same
        // four robots and must count once.
        std::sort(set.begin(), set.end());
        drawn.insert(set);
    }
    return {drawn.begin(), drawn.end()};
}

// Looks a robot up by its seat number, counted from 1. The outcome may list fewer robots than
// there are seats, so the position in the list is not the seat. Gives null when the seat has no
// robot in the outcome; the pointer is good for as long as the outcome's list is left alone.
const RobotOutcome* OutcomeOf(const BattleOutcome& outcome, std::int32_t number)
{
    for (const RobotOutcome& robot : outcome.robots) {
        if (robot.number == number)
            return &robot;
    }
    return nullptr;
}

void AppendNumber(std::string& out, std::int64_t value) { AppendJsonNumber(out, value); }

// Writes the comma before the field, so it cannot be used for the first field of an object. The
// key goes out as it is, without escaping.
void AppendField(std::string& out, std::string_view key, std::int64_t value)
{
    out += ",\"";
    out += key;
    out += "\":";
    AppendNumber(out, value);
}

// One decimal place, for the table only; JSON and CSV get their means from AppendJsonNumber.
std::string FormatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A field of comma-separated values, quoted when it holds a comma, a quote
// or a line end.
std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Gives at least one field, even for an empty line, so callers read fields[0] without a check. Two
// tabs in a row give an empty field between them, which keeps the later positions right. The
// fields are views into the line's text.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

// A line end at the end of the text does not start another line: "a\nb\n" gives two lines, while
// "a\n\nb" gives three with an empty one in the middle. Empty text gives no lines, so callers test
// for that before reading the first one.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Accepts a text only when all of it is one decimal number that fits. "-5" is read; an empty text,
// "12x", "+5" and a number too large for 64 bits give no value.
std::optional<std::int64_t> ReadInteger(std::string_view text)
{
    std::int64_t value = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || last != text.data() + text.size())
        return std::nullopt;
    return value;
}

// An entry number of a plan ("-" for an empty seat), checked against count.
std::optional<int> ReadSeat(std::string_view text, std::size_t count)
{
    if (text == "-")
        return -1;
    const std::optional<std::int64_t> number = ReadInteger(text);
    // The test for less than 1 comes first, so a negative number is refused before the cast would
    // make it a huge unsigned one.
    if (!number || *number < 1 || static_cast<std::uint64_t>(*number) > count)
        return std::nullopt;
    // The text counts robots from 1, the entries from 0: "3" gives 2.
    return static_cast<int>(*number - 1);
}

// Compares a / aCount with b / bCount exactly, without overflow (counts of 0
// read as 1): quotients first, then the remainders over the counts.
int CompareMeans(std::int64_t a, std::int64_t aCount, std::int64_t b, std::int64_t bCount)
{
    // An entry without battles has no ticks either, so dividing by 1 gives it a mean of 0.
    aCount = aCount == 0 ? 1 : aCount;
    bCount = bCount == 0 ? 1 : bCount;
    const std::int64_t aWhole = a / aCount;
    const std::int64_t bWhole = b / bCount;
    if (aWhole != bWhole)
        return aWhole < bWhole ? -1 : 1;
    // The whole parts are equal here, so the fractions decide, brought over a common denominator.
    // For 700 / 3 and 935 / 4 both whole parts are 233, the remainders are 1 and 3, and 1 * 4 = 4
    // against 3 * 3 = 9 puts the first one lower.
    const double aRest = static_cast<double>(a % aCount) * static_cast<double>(bCount);
    const double bRest = static_cast<double>(b % bCount) * static_cast<double>(aCount);
    return aRest < bRest ? -1 : aRest > bRest ? 1 : 0;
}

}  // namespace

// Gives each entry a short display name from its file. The first pass counts how often each name
// occurs and the second numbers the shared ones, so that the first of them gets a number too:
// a/bot.dna, b/bot.dna and c/x.kvo become bot#1, bot#2 and x. The numbers follow the order of the
// entries.
void NameEntries(std::vector<TournamentEntry>& entries)
{
    std::map<std::string, int> uses;
    for (TournamentEntry& entry : entries) {
        entry.name = std::filesystem::path(entry.file).stem().string();
        // A path that ends in a slash has no stem; the whole path then serves as the name.
        if (entry.name.empty())
            entry.name = entry.file;
        ++uses[entry.name];
    }
    std::map<std::string, int> seen;
    for (TournamentEntry& entry : entries) {
        if (uses[entry.name] > 1)
            entry.name += "#" + std::to_string(++seen[entry.name]);
    }
}

// The 64-bit FNV-1a hash of the bytes: each byte is mixed in by exclusive or, then the hash is
// multiplied, wrapping at 64 bits. The order of these two steps defines the result. Plans store it
// as text, so a change here makes the hashes in existing plans differ from new ones.
std::string ContentHash(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // Without the cast, a byte of 0x80 or more could be extended with one bits and change the
        // upper part of the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen digits and the closing zero; leading zeros are kept, so the length is the same for
    // every hash.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Builds the job list: duels first, then melees. With 5 entries there are 5 * 4 = 20 duels, and 5
// sets of four in 4 seatings each make 20 melees, 40 jobs in all. Gives no value when the total
// passes kMostBattles, and an empty list when there is nothing to play. The same arguments give
// the same list.
std::optional<std::vector<TournamentJob>> ScheduleJobs(std::size_t count, bool duels, bool melee,
                                                       std::optional<std::uint64_t> sample, std::uint64_t seed)
{
    // Ordered pairs, since each pair meets twice with the seats exchanged. The test for 0 keeps
    // count - 1 from wrapping.
    std::uint64_t battles = duels ? static_cast<std::uint64_t>(count) * (count > 0 ? count - 1 : 0) : 0;
    std::uint64_t sets = melee ? SetCount(count) : 0;
    // sample counts sets, not battles: a sample of 10 makes 40 melees. A sample as large as the
    // number of sets changes nothing, and the seed is then unused.
    if (sample && *sample < sets)
        sets = *sample;
    battles += sets * 4;
    // Decided from the numbers alone, before memory is reserved or sets are listed.
    if (battles > kMostBattles)
        return std::nullopt;

    std::vector<TournamentJob> jobs;
    jobs.reserve(static_cast<std::size_t>(battles));
    auto add = [&jobs](std::array<int, 4> seats) {
        TournamentJob& job = jobs.emplace_back();
        // The job is already in the list, so its id is its position counted from 1. ReadPlan
        // insists on this numbering, and ReadShardResults uses the id to find the job.
        job.id = static_cast<std::int64_t>(jobs.size());
        job.seats = seats;
    };
    const int entries = static_cast<int>(count);
    if (duels) {
        for (int first = 0; first < entries; ++first)
            for (int second = 0; second < entries; ++second)
                if (first != second)
                    add({first, second, -1, -1});
    }
    if (melee && sets > 0) {
        // Four rotations of a set put each robot in each seat once: 0 1 2 3, then 1 2 3 0, 2 3 0 1
        // and 3 0 1 2. The other seatings of the same four are not played.
        const std::vector<Set> chosen = sets < SetCount(count) ? SampleSets(entries, sets, seed) : EverySet(entries);
        for (const Set& set : chosen)
            for (std::size_t rotation = 0; rotation < 4; ++rotation)
                add({set[rotation % 4], set[(rotation + 1) % 4], set[(rotation + 2) % 4], set[(rotation + 3) % 4]});
    }
    return jobs;
}

// Tells whether a program's listing holds a fire request, by walking the bytes without following
// jumps. True does not mean that the instruction is ever reached. RunOrder uses the answer only to
// choose which battles start first, so a wrong one would not change a result.
bool CanFire(std::span<const std::uint8_t> image)
{
    auto word = [image](std::size_t offset) {
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(ReadLittleEndian(image, static_cast<std::int64_t>(offset), 4)));
    };
    constexpr auto kFire = static_cast<std::int32_t>(RequestCode::Fire);
    // From offset 0 to the end, an instruction after the other, as the
    // disassembler lists them, without making the listing's text.
    for (std::size_t offset = 0; offset < image.size();) {
        const std::int32_t opcode = word(offset);
        // An offset of 0 stands for an instruction without a value operand. Where there is one,
        // its value is needed to know the instruction's length.
        const std::size_t valueAt = ValueOperandOffset(opcode);
        const std::size_t size = InstructionSize(opcode, valueAt != 0 ? word(offset + valueAt) : 0);
        // A call frame raises its request when it is popped.
        if (opcode == static_cast<std::int32_t>(Opcode::Push) && word(offset + 4) == kCallFrame &&
            word(offset + 8) == kFire)
            return true;
        if (opcode == kFire)
            return true;
        // The walk ends only because each instruction has a length above 0, and it stays in step
        // only if that length is right.
        offset += size;
    }
    return false;
}

// Gives the indexes of the jobs in the order to start them: first those in which no seat holds a
// robot that may fire, then the rest, each group in its old order. If jobs 1 and 3 of four are
// quiet, the result is 1, 3, 0, 2. Each index occurs once.
std::vector<std::size_t> RunOrder(std::span<const TournamentEntry> entries, std::span<const TournamentJob> jobs)
{
    std::vector<bool> fires(entries.size());
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        // A missing image counts as able to fire, so its battles go to the second group.
        const std::optional<std::vector<std::uint8_t>>& image = entries[entry].program.image;
        // A program the robot loads itself is not looked into.
        fires[entry] = !image || CanFire(*image);
    }
    auto quiet = [&](const TournamentJob& job) {
        return std::none_of(job.seats.begin(), job.seats.end(),
                            [&](int entry) { return entry >= 0 && fires[static_cast<std::size_t>(entry)]; });
    };
    std::vector<std::size_t> order;
    order.reserve(jobs.size());
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        if (quiet(jobs[index]))
            order.push_back(index);
    }
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        if (!quiet(jobs[index]))
            order.push_back(index);
    }
    return order;
}

// Runs the jobs on up to workers threads and returns when all of them have ended. The workers
// share only a counter that hands out places in the run order; each writes to the result of its
// own job, so the results need no lock. Setting stop makes workers quit before the next job or
// within a battle, and jobs not finished keep done false.
void RunJobs(std::span<const TournamentEntry> entries, const std::string& configurationText,
             std::span<const TournamentJob> jobs, std::int64_t maxTicks, unsigned workers,
             std::vector<TournamentResult>& results, const std::atomic<bool>& stop, std::atomic<std::size_t>& finished)
{
    // Sized before the threads start and not resized afterwards, since the workers write into its
    // elements.
    results.assign(jobs.size(), TournamentResult{});
    const std::vector<std::size_t> order = RunOrder(entries, jobs);
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        BattleHooks hooks;
        // Kept from one battle to the next. All four places are set again for each job, so nothing
        // of the previous battle stays in them.
        std::vector<RobotProgram> programs(4);
        std::vector<std::string> names(4);
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            // Each fetch_add gives a different place, so no job is run twice. Relaxed order is
            // enough, because what the place leads to was written before the threads started.
            const std::size_t place = next.fetch_add(1, std::memory_order_relaxed);
            if (place >= order.size())
                return;
            const std::size_t index = order[place];
            const TournamentJob& job = jobs[index];
            for (std::size_t seat = 0; seat < 4; ++seat) {
                const int entry = job.seats[seat];
                programs[seat] = entry < 0 ? RobotProgram{} : entries[static_cast<std::size_t>(entry)].program;
                names[seat] = entry < 0 ? std::string("-") : entries[static_cast<std::size_t>(entry)].file;
            }
            // A fresh driver and carry: the battle starts as a `wyrmeld battle`
            // process would.
            ConfigurationCarry carry;
            const ConfigurationSource configuration{std::string(), &configurationText, &carry};
            auto driver = std::make_unique<BattleDriver>(hooks);
            // Nobody reads the trace lines of a tournament battle.
            driver->KeepMessages(false);
            driver->KeepRequestNotes(false);
            BattleOutcome outcome =
                FightBattle(*driver, configuration, programs, names, maxTicks, nullptr, UINT64_MAX, &stop);
            // An interrupted battle has no proper outcome; it is dropped and counted neither as
            // done nor as finished.
            if (outcome.interrupted)
                return;
            results[index].outcome = std::move(outcome);
            results[index].done = true;
            // Comes after the result is stored. With the release order, a thread that reads this
            // count with acquire also sees the results it counts.
            finished.fetch_add(1, std::memory_order_release);
        }
    };
    // At least one worker, even for 0 workers or no jobs, and no more than there are jobs: 3 jobs
    // with 8 workers use 3.
    const unsigned count = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(jobs.size())));
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works as well: a count of 4 makes three new threads.
    for (unsigned i = 1; i < count; ++i)
        threads.emplace_back(work);
    work();
    // The threads use this function's local variables by reference, so it must not return before
    // they end.
    for (std::thread& thread : threads)
        thread.join();
}

double Standing::MeanSurvivalTicks() const
{
    return battles == 0 ? 0.0 : static_cast<double>(survivalTicks) / static_cast<double>(battles);
}

// Adds up each entry's battles and returns the standings sorted from best to worst. Jobs without a
// result are left out, so a stopped tournament can be ranked too. Each battle counts for a seated
// entry as exactly one of win, loss or survival, so these three add up to battles.
std::vector<Standing> ComputeStandings(std::span<const TournamentEntry> entries, std::span<const TournamentJob> jobs,
                                       std::span<const TournamentResult> results)
{
    std::vector<Standing> standings(entries.size());
    // Until the sort, standing i belongs to entry i, which the loop below uses to find it;
    // afterwards only the entry field tells whose it is.
    for (std::size_t i = 0; i < standings.size(); ++i)
        standings[i].entry = i;
    for (std::size_t index = 0; index < jobs.size() && index < results.size(); ++index) {
        if (!results[index].done)
            continue;
        const BattleOutcome& outcome = results[index].outcome;
        for (std::size_t seat = 0; seat < 4; ++seat) {
            const int entry = jobs[index].seats[seat];
            if (entry < 0)
                continue;
            Standing& standing = standings[static_cast<std::size_t>(entry)];
            const std::int32_t number = static_cast<std::int32_t>(seat + 1);
            ++standing.battles;
            const RobotOutcome* robot = OutcomeOf(outcome, number);
            if (robot == nullptr) {
                // A program that did not load never entered the arena.
                ++standing.losses;
                standing.damageTaken += 100;
                continue;
            }
            // A robot still standing is credited with the whole length of the battle.
            standing.survivalTicks += robot->destroyedAt ? *robot->destroyedAt : outcome.ticks;
            standing.damageTaken += robot->damage;
            standing.damageDealt += robot->tally.damageDealt;
            standing.shots += robot->tally.shots;
            standing.hits += robot->tally.hits;
            // Winning is asked first, so the winner gets a win whatever destroyedAt says.
            if (outcome.winner == number)
                ++standing.wins;
            else if (robot->destroyedAt)
                ++standing.losses;
            else
                ++standing.survivals;
        }
    }
    for (Standing& standing : standings)
        standing.points = 3 * standing.wins + standing.survivals;
    std::sort(standings.begin(), standings.end(), [](const Standing& a, const Standing& b) {
        if (a.wins != b.wins)
            return a.wins > b.wins;
        // Means rather than totals, as entries in a sample may have fought different numbers of
        // battles: 300 ticks in one battle beat 500 in two, which is 250 each.
        if (const int order = CompareMeans(a.survivalTicks, a.battles, b.survivalTicks, b.battles); order != 0)
            return order > 0;
        if (a.damageDealt != b.damageDealt)
            return a.damageDealt > b.damageDealt;
        // std::sort may reorder equal elements, so the order of the entries settles the last ties
        // and the ranking comes out the same each time.
        return a.entry < b.entry;
    });
    return standings;
}

// Writes one JSON object with the finished battles, the standings and whether the run was partial,
// with one battle or robot to a line. Seats appear as lists of four with null in unused places, so
// the position in a list tells the seat.
std::string TournamentJson(const TournamentReport& report)
{
    std::string out = "{\"battles\":[";
    // The index cannot tell which battle is written first, since unfinished ones are skipped; a
    // wrong guess would leave a stray comma.
    bool first = true;
    for (std::size_t index = 0; index < report.jobs.size() && index < report.results.size(); ++index) {
        if (!report.results[index].done)
            continue;
        const TournamentJob& job = report.jobs[index];
        const BattleOutcome& outcome = report.results[index].outcome;
        out += first ? "\n{\"id\":" : ",\n{\"id\":";
        first = false;
        AppendNumber(out, job.id);
        out += ",\"seats\":[";
        for (std::size_t seat = 0; seat < 4; ++seat) {
            if (seat > 0)
                out += ',';
            if (job.seats[seat] < 0)
                out += "null";
            else
                AppendJsonString(out, report.entries[static_cast<std::size_t>(job.seats[seat])].file);
        }
        out += "],\"result\":";
        AppendBattleJson(out, outcome);
        out += ",\"stats\":[";
        for (std::size_t seat = 0; seat < 4; ++seat) {
            if (seat > 0)
                out += ',';
            const RobotOutcome* robot = OutcomeOf(outcome, static_cast<std::int32_t>(seat + 1));
            // Null stands both for an empty seat and for a robot that did not load; the seats list
            // above tells them apart.
            if (robot == nullptr) {
                out += "null";
                continue;
            }
            out += "{\"shots\":";
            AppendNumber(out, robot->tally.shots);
            AppendField(out, "hits", robot->tally.hits);
            AppendField(out, "damage_dealt", robot->tally.damageDealt);
            out += '}';
        }
        out += "]}";
    }
    out += "\n],\"standings\":[";
    for (std::size_t rank = 0; rank < report.standings.size(); ++rank) {
        const Standing& standing = report.standings[rank];
        const TournamentEntry& entry = report.entries[standing.entry];
        out += rank == 0 ? "\n{\"rank\":" : ",\n{\"rank\":";
        AppendNumber(out, static_cast<std::int64_t>(rank + 1));
        out += ",\"name\":";
        AppendJsonString(out, entry.name);
        out += ",\"file\":";
        AppendJsonString(out, entry.file);
        AppendField(out, "battles", standing.battles);
        AppendField(out, "wins", standing.wins);
        AppendField(out, "survivals", standing.survivals);
        AppendField(out, "losses", standing.losses);
        out += ",\"mean_survival_ticks\":";
        AppendJsonNumber(out, standing.MeanSurvivalTicks());
        AppendField(out, "damage_dealt", standing.damageDealt);
        AppendField(out, "damage_taken", standing.damageTaken);
        AppendField(out, "shots", standing.shots);
        AppendField(out, "hits", standing.hits);
        AppendField(out, "points", standing.points);
        out += '}';
    }
    out += report.partial ? "\n],\"partial\":true}\n" : "\n],\"partial\":false}\n";
    return out;
}

// The values must follow the order of the heading line. Only name and file can need quoting, as
// the other fields are numbers. The mean is formed as in the JSON output, so both show the same
// digits.
std::string StandingsCsv(const TournamentReport& report)
{
    std::string out = "rank,name,file,battles,wins,survivals,losses,mean_survival_ticks,damage_dealt,damage_taken,"
                      "shots,hits,points\n";
    for (std::size_t rank = 0; rank < report.standings.size(); ++rank) {
        const Standing& s = report.standings[rank];
        const TournamentEntry& entry = report.entries[s.entry];
        std::string mean;
        AppendJsonNumber(mean, s.MeanSurvivalTicks());
        out += std::to_string(rank + 1) + ',' + CsvField(entry.name) + ',' + CsvField(entry.file) + ',' +
               std::to_string(s.battles) + ',' + std::to_string(s.wins) + ',' + std::to_string(s.survivals) + ',' +
               std::to_string(s.losses) + ',' + mean + ',' + std::to_string(s.damageDealt) + ',' +
               std::to_string(s.damageTaken) + ',' + std::to_string(s.shots) + ',' + std::to_string(s.hits) + ',' +
               std::to_string(s.points) + '\n';
    }
    return out;
}

// Lays the standings out in columns for reading and ends with a count of the finished battles. The
// cells are made first, because a column's width is known only once its longest cell is.
std::string StandingsTable(const TournamentReport& report)
{
    const std::vector<std::string> heading = {"rank",       "name",  "battles", "wins",  "survived", "lost",
                                              "mean ticks", "dealt", "taken",   "shots", "hits",     "points"};
    std::vector<std::vector<std::string>> rows;
    for (std::size_t rank = 0; rank < report.standings.size(); ++rank) {
        const Standing& s = report.standings[rank];
        rows.push_back({std::to_string(rank + 1), report.entries[s.entry].name, std::to_string(s.battles),
                        std::to_string(s.wins), std::to_string(s.survivals), std::to_string(s.losses),
                        FormatNumber(s.MeanSurvivalTicks()), std::to_string(s.damageDealt),
                        std::to_string(s.damageTaken), std::to_string(s.shots), std::to_string(s.hits),
                        std::to_string(s.points)});
    }
    // Starts from the titles, so a column is at least as wide as its heading. Each row needs as
    // many cells as the heading has, since the widths are looked up by column.
    std::vector<std::size_t> widths;
    for (const std::string& title : heading)
        widths.push_back(title.size());
    for (const auto& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    auto line = [&widths](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            // The width is the longest size in the column, so this difference does not fall below
            // 0.
            const std::string padding(widths[column] - cells[column].size(), ' ');
            if (column > 0)
                text += "  ";
            // Names read left-aligned, numbers right-aligned.
            text += column == 1 ? cells[column] + padding : padding + cells[column];
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text + '\n';
    };
    std::string out = line(heading);
    for (const auto& row : rows)
        out += line(row);
    std::size_t done = 0;
    for (const TournamentResult& result : report.results)
        done += result.done ? 1 : 0;
    out += std::to_string(done) + " of " + std::to_string(report.jobs.size()) + " battles";
    out += report.partial ? " (partial: stopped before the end)\n" : "\n";
    return out;
}

// Writes the plan as lines of fields divided by tabs, in the form that ReadPlan takes. The
// configuration and the robots come before the battles, because the reader checks each battle
// against them. Display names are not written, as they can be made again from the files.
std::string WritePlan(const TournamentPlan& plan)
{
    std::string out(kPlanHeading);
    out += "\nmax-ticks\t" + std::to_string(plan.maxTicks) + '\n';
    out += "configuration\t" + plan.configurationHash + '\t' +
           (plan.configurationPath.empty() ? std::string("-") : plan.configurationPath) + '\n';
    for (std::size_t i = 0; i < plan.entries.size(); ++i)
        out += "robot\t" + std::to_string(i + 1) + '\t' + plan.entries[i].hash + '\t' + plan.entries[i].file + '\n';
    for (const TournamentJob& job : plan.jobs) {
        // A battle line has 11 fields: the word, the id, four seats, four robot hashes and the
        // configuration's hash. A duel of robots 1 and 2 has the seats 1, 2, -, - and two hashes
        // followed by two dashes.
        out += "battle\t" + std::to_string(job.id);
        for (int seat : job.seats)
            out += seat < 0 ? std::string("\t-") : '\t' + std::to_string(seat + 1);
        for (int seat : job.seats)
            out += seat < 0 ? std::string("\t-") : '\t' + plan.entries[static_cast<std::size_t>(seat)].hash;
        out += '\t' + plan.configurationHash + '\n';
    }
    return out;
}

// Reads what WritePlan writes and checks that it agrees with itself. Gives no value at the first
// line that does not fit, with the reason in problem. The number of fields is part of what makes a
// line known, so a line with a field too many or too few is refused; empty lines are passed over.
std::optional<TournamentPlan> ReadPlan(std::string_view text, std::string& problem)
{
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.empty() || lines[0] != kPlanHeading) {
        problem = "not a tournament plan (its first line is not '" + std::string(kPlanHeading) + "')";
        return std::nullopt;
    }
    TournamentPlan plan;
    bool configured = false;
    for (std::size_t number = 1; number < lines.size(); ++number) {
        const std::vector<std::string_view> fields = SplitTabs(lines[number]);
        auto bad = [&](std::string_view what) {
            problem = "line " + std::to_string(number + 1) + ": " + std::string(what);
            return std::nullopt;
        };
        if (fields[0] == "max-ticks" && fields.size() == 2) {
            const std::optional<std::int64_t> ticks = ReadInteger(fields[1]);
            if (!ticks || *ticks < 0)
                return bad("bad tick limit");
            plan.maxTicks = *ticks;
        } else if (fields[0] == "configuration" && fields.size() == 3) {
            plan.configurationHash = fields[1];
            plan.configurationPath = fields[2] == "-" ? std::string() : std::string(fields[2]);
            configured = true;
        } else if (fields[0] == "robot" && fields.size() == 4) {
            // An unreadable number compares as unequal, so it is refused here as well. Robots must
            // be numbered 1, 2, 3 and so on, since battles name them by position.
            if (ReadInteger(fields[1]) != static_cast<std::int64_t>(plan.entries.size() + 1))
                return bad("robots out of order");
            TournamentEntry& entry = plan.entries.emplace_back();
            entry.hash = fields[2];
            entry.file = fields[3];
        } else if (fields[0] == "battle" && fields.size() == 11) {
            TournamentJob& job = plan.jobs.emplace_back();
            const std::optional<std::int64_t> id = ReadInteger(fields[1]);
            // The new job is already counted, so the size is the id it must have.
            if (!id || *id != static_cast<std::int64_t>(plan.jobs.size()))
                return bad("battles out of order");
            job.id = *id;
            for (std::size_t seat = 0; seat < 4; ++seat) {
                // Checked against the robots read so far, so a battle line that comes before its
                // robots is refused.
                const std::optional<int> entry = ReadSeat(fields[2 + seat], plan.entries.size());
                if (!entry)
                    return bad("a seat names no robot of the plan");
                job.seats[seat] = *entry;
                const std::string_view hash = fields[6 + seat];
                // A used seat must repeat the hash of its robot's line, and an empty one must have
                // a dash.
                if (*entry >= 0 ? hash != plan.entries[static_cast<std::size_t>(*entry)].hash : hash != "-")
                    return bad("a seat's hash is not its robot's");
            }
            if (fields[10] != plan.configurationHash)
                return bad("the configuration hash is not the plan's");
        } else if (!lines[number].empty()) {
            return bad("not a line of a plan");
        }
    }
    // The configuration line is required, whereas without a max-ticks line the plan keeps the
    // limit it starts with.
    if (!configured) {
        problem = "no configuration line";
        return std::nullopt;
    }
    // The entries are in the order of the plan, so shared names get the same numbers wherever the
    // plan is read.
    NameEntries(plan.entries);
    return plan;
}

// Takes every shards-th job from the shard's own start, with shard counted from 1: of 10 jobs,
// shard 2 of 3 gets the indexes 1, 4 and 7. Over all shards each job occurs exactly once. shard
// and shards must be at least 1, or the start would wrap or the index stand still; a shard beyond
// the number of jobs gets nothing.
std::vector<std::size_t> ShardJobs(std::size_t jobCount, std::uint64_t shard, std::uint64_t shards)
{
    std::vector<std::size_t> indices;
    for (std::size_t index = static_cast<std::size_t>(shard - 1); index < jobCount;
         index += static_cast<std::size_t>(shards))
        indices.push_back(index);
    return indices;
}

// Writes a shard's finished battles together with the whole plan, each of its lines marked with a
// leading word so that the reader can tell them from results. jobs and results must match by
// index, and the job's own id is what links a line to the plan.
std::string WriteShardResults(std::string_view planText, std::uint64_t shard, std::uint64_t shards,
                              std::span<const TournamentJob> jobs, std::span<const TournamentResult> results)
{
    std::string out(kResultsHeading);
    out += "\nshard\t" + std::to_string(shard) + '/' + std::to_string(shards) + '\n';
    for (const std::string_view line : SplitLines(planText))
        out += "plan\t" + std::string(line) + '\n';
    for (std::size_t i = 0; i < jobs.size() && i < results.size(); ++i) {
        if (!results[i].done)
            continue;
        const BattleOutcome& o = results[i].outcome;
        // Eight fields come first, ending with the number of robots, and seven follow for each
        // robot, so two robots make 22. ReadShardResults works out the length from that number;
        // fields added here must be added there too. File names are left out, as the plan has
        // them.
        out += "result\t" + std::to_string(jobs[i].id) + '\t' + std::to_string(o.winner) + '\t' +
               (o.decided ? "1" : "0") + '\t' + std::to_string(o.decidedAt) + '\t' + std::to_string(o.ticks) + '\t' +
               std::to_string(o.maxTicks) + '\t' + std::to_string(o.robots.size());
        for (const RobotOutcome& robot : o.robots) {
            out += '\t' + std::to_string(robot.number) + '\t' +
                   (robot.destroyedAt ? std::to_string(*robot.destroyedAt) : std::string("-")) + '\t' +
                   std::to_string(robot.damage) + '\t' + std::to_string(robot.battery) + '\t' +
                   std::to_string(robot.tally.shots) + '\t' + std::to_string(robot.tally.hits) + '\t' +
                   std::to_string(robot.tally.damageDealt);
        }
        out += '\n';
    }
    return out;
}

// Reads a shard's file in two steps: the first pass sorts the lines by kind and puts the plan's
// text together again, and the second reads the results once the plan is known. A result can thus
// be checked against its job wherever it stands in the file. Any problem refuses the whole file.
std::optional<ShardResults> ReadShardResults(std::string_view text, std::string& problem)
{
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.empty() || lines[0] != kResultsHeading) {
        problem = "not tournament results (its first line is not '" + std::string(kResultsHeading) + "')";
        return std::nullopt;
    }
    ShardResults shard;
    std::vector<std::vector<std::string_view>> resultLines;
    for (std::size_t number = 1; number < lines.size(); ++number) {
        const std::string_view line = lines[number];
        // Tested before the line is split, because the plan's line contains tabs of its own. The
        // mark is five characters long, counting its tab.
        if (line.rfind("plan\t", 0) == 0) {
            shard.planText += line.substr(5);
            shard.planText += '\n';
            continue;
        }
        const std::vector<std::string_view> fields = SplitTabs(line);
        if (fields[0] == "shard" && fields.size() == 2) {
            const std::size_t slash = fields[1].find('/');
            const std::optional<std::int64_t> k = ReadInteger(fields[1].substr(0, slash));
            const std::optional<std::int64_t> n =
                slash == std::string_view::npos ? std::nullopt : ReadInteger(fields[1].substr(slash + 1));
            // Together these tests also make n at least 1, so a shards value of 0 can serve below
            // as the sign that no shard line was read.
            if (!k || !n || *k < 1 || *k > *n) {
                problem = "line " + std::to_string(number + 1) + ": bad shard";
                return std::nullopt;
            }
            shard.shard = static_cast<std::uint64_t>(*k);
            shard.shards = static_cast<std::uint64_t>(*n);
        } else if (fields[0] == "result") {
            resultLines.push_back(fields);
        } else if (!line.empty()) {
            problem = "line " + std::to_string(number + 1) + ": not a line of tournament results";
            return std::nullopt;
        }
    }
    std::string planProblem;
    std::optional<TournamentPlan> plan = ReadPlan(shard.planText, planProblem);
    if (!plan) {
        // A line number in this reason counts from the start of the plan, not of the results file.
        problem = "its plan: " + planProblem;
        return std::nullopt;
    }
    shard.plan = std::move(*plan);
    if (shard.shards == 0) {
        problem = "no shard line";
        return std::nullopt;
    }
    for (const std::vector<std::string_view>& fields : resultLines) {
        auto bad = [&problem]() {
            problem = "a result line is damaged";
            return std::nullopt;
        };
        if (fields.size() < 8)
            return bad();
        std::vector<std::int64_t> numbers;
        for (std::size_t i = 1; i < 8; ++i) {
            const std::optional<std::int64_t> value = ReadInteger(fields[i]);
            if (!value)
                return bad();
            numbers.push_back(*value);
        }
        const std::int64_t id = numbers[0];
        const std::int64_t robots = numbers[6];
        // With the number of robots between 0 and 4 and the length matching it exactly, all field
        // positions used below lie within the line.
        if (id < 1 || static_cast<std::size_t>(id) > shard.plan.jobs.size() || robots < 0 || robots > 4 ||
            fields.size() != 8 + 7 * static_cast<std::size_t>(robots))
            return bad();
        const TournamentJob& job = shard.plan.jobs[static_cast<std::size_t>(id - 1)];
        BattleOutcome outcome;
        outcome.winner = static_cast<int>(numbers[1]);
        outcome.decided = numbers[2] != 0;
        outcome.decidedAt = numbers[3];
        outcome.ticks = numbers[4];
        outcome.maxTicks = numbers[5];
        for (std::int64_t r = 0; r < robots; ++r) {
            const std::size_t at = 8 + 7 * static_cast<std::size_t>(r);
            RobotOutcome robot;
            std::array<std::int64_t, 6> values{};
            const std::optional<std::int64_t> number = ReadInteger(fields[at]);
            // The robot's number is its seat, so it has to be one that the plan filled for this
            // battle.
            if (!number || *number < 1 || *number > 4 || job.seats[static_cast<std::size_t>(*number - 1)] < 0)
                return bad();
            for (std::size_t v = 0; v < 6; ++v) {
                // Only the first value, the tick of destruction, may be a dash. Its place then
                // stays 0, and the test below leaves destroyedAt empty, so that survival is not
                // mistaken for destruction at tick 0.
                if (v == 0 && fields[at + 1] == "-")
                    continue;
                const std::optional<std::int64_t> value = ReadInteger(fields[at + 1 + v]);
                if (!value)
                    return bad();
                values[v] = *value;
            }
            robot.number = static_cast<std::int32_t>(*number);
            robot.file =
                shard.plan.entries[static_cast<std::size_t>(job.seats[static_cast<std::size_t>(*number - 1)])].file;
            if (fields[at + 1] != "-")
                robot.destroyedAt = values[0];
            robot.damage = static_cast<std::int32_t>(values[1]);
            robot.battery = static_cast<std::int32_t>(values[2]);
            robot.tally.shots = static_cast<std::int32_t>(values[3]);
            robot.tally.hits = static_cast<std::int32_t>(values[4]);
            robot.tally.damageDealt = values[5];
            outcome.robots.push_back(std::move(robot));
        }
        // Kept with its id, since a shard covers only some of the plan's battles and the position
        // in this list does not tell which.
        shard.outcomes.emplace_back(id, std::move(outcome));
    }
    return shard;
}

}  // namespace wyrmeld::cli
