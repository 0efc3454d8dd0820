/*
 * Carries out the tournament command: it runs a schedule of battles here, writes the schedule as a
 * plan, runs one shard of a plan, or merges shard results into standings. RunTournament parses the
 * words into Options and hands them to RunHere, RunShard or Merge. These load their inputs and
 * check the output paths before battles run or results are combined; battles go through
 * RunWithProgress and standings through Report. Several helpers return an optional status, where a
 * value ends the command with that status and nullopt means go on. The battles and the signal
 * handler share stopRequested, which outlives the calls.
 */
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "cli/arguments.h"
#include "cli/battle_configuration.h"
#include "cli/battle_run.h"
#include "cli/commands.h"
#include "cli/tournament.h"
#include "files/input_file.h"
#include "files/output_file.h"

namespace wyrmeld::cli {
namespace {

// Plain text that nothing ties to the code: a change to a default, an option or an exit status
// below has to be repeated here by hand.
constexpr const char* kTournamentUsage =
    "usage: wyrmeld tournament [--duels] [--melee] [--sample N --seed S] [--config FILE]\n"
    "                          [--max-ticks N] [--jobs N] [--json FILE] [--csv FILE]\n"
    "                          [--html FILE] [--quiet] ROBOT...\n"
    "       wyrmeld tournament --plan FILE [schedule options] ROBOT...\n"
    "       wyrmeld tournament --run PLAN --shard K/N --out RESULTS [--jobs N] [--quiet]\n"
    "       wyrmeld tournament --merge [--json FILE] [--csv FILE] [--html FILE] RESULTS...\n"
    "\n"
    "Runs every battle of a tournament in this process, on every core, and prints\n"
    "the standings. A ROBOT is a robot program (.kvo) or source (.dna, compiled\n"
    "once in memory); the same file given twice is two entries. Every battle runs\n"
    "exactly as 'wyrmeld battle' would run it for the same seats.\n"
    "\n"
    "schedule:\n"
    "  --duels           every ordered pair of robots (robot 1 starts in corner 1)\n"
    "  --melee           every set of four robots, in each of the four rotations\n"
    "                    of the seats (default: duels, and melee when there are\n"
    "                    four robots or more)\n"
    "  --sample N        draw N of the sets of four instead of all of them\n"
    "  --seed S          the seed of the draw (default 0)\n"
    "\n"
    "options:\n"
    "  --config FILE     parts configuration (default: World.Cfg in the working\n"
    "                    directory, else the installed copy)\n"
    "  --max-ticks N     stop a battle after N ticks (default 100000)\n"
    "  --jobs N          battles at once (default: one per core)\n"
    "  --json FILE       write every battle's result and the standings as JSON\n"
    "  --csv FILE        write the standings as comma-separated values\n"
    "  --html FILE       write a page with the standings and the duel matrix\n"
    "  --quiet           no progress bar (it shows only on a terminal)\n"
    "  -h, --help        show this help\n"
    "\n"
    "beyond one machine:\n"
    "  --plan FILE       write the list of battles and run nothing\n"
    "  --run PLAN        run the battles of one shard of a plan...\n"
    "  --shard K/N       ...shard K of N (every N-th battle from the K-th)...\n"
    "  --out RESULTS     ...and write their results here\n"
    "  --merge           build the standings from the results of every shard\n"
    "\n"
    "standings: most wins, then the longest mean survival (ticks), then the most\n"
    "damage dealt; points are 3 a win and 1 a battle survived undecided.\n"
    "\n"
    "exit status: 0 done, 1 an output could not be written, 2 bad usage or an\n"
    "unusable input, 130 stopped by Ctrl-C (the finished battles are written,\n"
    "marked partial)\n";

constexpr std::string_view kCommand = "tournament";

// The parsed command line. An empty optional means the option was not given, which the mode checks
// in ParseOptions and the defaults in RunHere rely on.
struct Options {
    bool duels = false;
    bool melee = false;
    std::optional<std::uint64_t> sample;
    std::uint64_t seed = 0;
    std::optional<std::string> configuration;
    std::int64_t maxTicks = kDefaultMaxTicks;
    // Left empty when not given, so that CoreCount supplies the number at the moment the battles
    // start.
    std::optional<unsigned> jobs;
    std::optional<std::string> json;
    std::optional<std::string> csv;
    std::optional<std::string> html;
    bool quiet = false;
    std::optional<std::string> plan;
    std::optional<std::string> run;
    // K and N in that order; ParseShard lets through only 1 <= K <= N.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shard;
    std::optional<std::string> out;
    bool merge = false;
    // Robot files for a run or a plan, results files with --merge, and empty with --run.
    std::vector<std::string> operands;
};

int InputError(std::string_view what) { return cli::InputError(kCommand, what); }

// Splits at the first slash: "3/8" gives {3, 8}, while "3", "0/8" and "9/8" give nullopt.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ParseShard(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::int64_t> k = ParseCount(text.substr(0, slash));
    const std::optional<std::int64_t> n = ParseCount(text.substr(slash + 1));
    // K >= 1 together with K <= N also rules out N = 0, so both numbers are positive before the
    // casts to unsigned.
    if (!k || !n || *k < 1 || *k > *n)
        return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(static_cast<std::uint64_t>(*k), static_cast<std::uint64_t>(*n));
}

// Parses the words; on an error prints it and returns its status.
std::optional<int> ParseOptions(std::span<const std::string_view> args, Options& options)
{
    Arguments arguments(kCommand, args);
    while (arguments.Next()) {
        const std::string_view arg = arguments.Word();
        if (arguments.IsOperand()) {
            options.operands.emplace_back(arg);
            continue;
        }
        // Help ends the parsing at once, so later words are not looked at. Its status is returned
        // like that of an error, because a returned value is what makes the caller stop.
        if (arg == "-h" || arg == "--help") {
            std::fputs(kTournamentUsage, stdout);
            return kDone;
        }
        // Picks the member that the word switches on; nullptr means the word is no flag and the
        // tests below get their turn.
        bool* flag = arg == "--duels"   ? &options.duels
                     : arg == "--melee" ? &options.melee
                     : arg == "--quiet" ? &options.quiet
                     : arg == "--merge" ? &options.merge
                                        : nullptr;
        if (flag != nullptr) {
            *flag = true;
            continue;
        }
        // The same choice for the options that take a file name. A repeated option overwrites the
        // earlier value, so the last one counts.
        std::optional<std::string>* file = arg == "--config" ? &options.configuration
                                           : arg == "--json" ? &options.json
                                           : arg == "--csv"  ? &options.csv
                                           : arg == "--html" ? &options.html
                                           : arg == "--plan" ? &options.plan
                                           : arg == "--run"  ? &options.run
                                           : arg == "--out"  ? &options.out
                                                             : nullptr;
        if (file != nullptr) {
            *file = arguments.Value();
            if (!*file)
                return arguments.UsageError(std::string(arg) + " needs a file name");
            continue;
        }
        if (arg == "--sample" || arg == "--seed" || arg == "--max-ticks" || arg == "--jobs") {
            const std::optional<std::string> text = arguments.Value();
            // A missing value and an unreadable number both end up as nullopt here; text is kept
            // apart so that the message can quote what was given.
            const std::optional<std::int64_t> number = text ? ParseCount(*text) : std::nullopt;
            // The upper bound for --jobs also makes sure that the later cast to unsigned loses
            // nothing.
            if (!number || (arg == "--jobs" && (*number < 1 || *number > 4096)))
                return arguments.UsageError(std::string(arg) + " needs a whole number" +
                                            (arg == "--jobs" ? " from 1 to 4096" : " of 0 or more") +
                                            (text ? ", not '" + *text + "'" : std::string()));
            if (arg == "--sample")
                options.sample = static_cast<std::uint64_t>(*number);
            else if (arg == "--seed")
                options.seed = static_cast<std::uint64_t>(*number);
            else if (arg == "--max-ticks")
                options.maxTicks = *number;
            else
                options.jobs = static_cast<unsigned>(*number);
            continue;
        }
        if (arg == "--shard") {
            const std::optional<std::string> text = arguments.Value();
            // A bad value replaces an earlier good one with nullopt, so the test below catches it
            // even when --shard was given before.
            options.shard = text ? ParseShard(*text) : std::nullopt;
            if (!options.shard)
                return arguments.UsageError("--shard needs K/N with 1 <= K <= N" +
                                            (text ? ", not '" + *text + "'" : std::string()));
            continue;
        }
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    // Counts how many of the three special modes were asked for; 0 is an ordinary run. The checks
    // below can then treat each mode on its own.
    const int modes = (options.plan ? 1 : 0) + (options.run ? 1 : 0) + (options.merge ? 1 : 0);
    if (modes > 1)
        return arguments.UsageError("--plan, --run and --merge go alone");
    // RunShard dereferences both shard and out without a test of its own, so this check must stay
    // ahead of it.
    if (options.run) {
        if (!options.shard || !options.out)
            return arguments.UsageError("--run needs --shard K/N and --out RESULTS");
        if (!options.operands.empty())
            return arguments.UsageError("--run takes no ROBOT: the plan names them");
        return std::nullopt;
    }
    // Reached only without --run, so a shard or --out here has no run to belong to.
    if (options.shard || options.out)
        return arguments.UsageError("--shard and --out go with --run");
    // Returns before the count of robots below, since one results file is enough when the plan was
    // run as shard 1/1.
    if (options.merge) {
        if (options.operands.empty())
            return arguments.UsageError("--merge needs the RESULTS files of every shard");
        return std::nullopt;
    }
    // Applies to an ordinary run and to --plan, the two modes that schedule battles from the
    // operands.
    if (options.operands.size() < 2)
        return arguments.UsageError("a tournament needs at least two ROBOTs");
    return std::nullopt;
}

// The cores this process may run on (a cluster's job may get fewer than the
// machine has).
unsigned CoreCount()
{
    cpu_set_t set;
    // The affinity mask is asked first because it reflects limits set on this process. The call
    // can fail, for example when the kernel's mask is larger than cpu_set_t, and then the count
    // below is used.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned cores = std::thread::hardware_concurrency();
    // The library returns 0 when it cannot tell the number, and a run needs at least one worker.
    return cores == 0 ? 1 : cores;
}

// Set by Ctrl-C; the battles in flight stop and the finished ones are kept.
std::atomic<bool> stopRequested{false};
// A signal handler may touch an atomic only when it is lock-free; with a hidden lock, the handler
// could wait for the very thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);

// Does nothing but set the flag, because little else is allowed inside a signal handler. The
// threads notice it when they next read it.
extern "C" void OnInterrupt(int) { stopRequested.store(true); }

// The first Ctrl-C stops cleanly; a second one ends the program at once.
void CatchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // The system puts the default action back as the handler is entered, so the second SIGINT
    // finds no handler and ends the process.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

// Rounds to whole seconds and shows the two largest units: 59.6 becomes 60 and gives "1m00s", 125
// gives "2m05s", 3725 gives "1h02m". Zero, negative and NaN input gives "0s", since NaN fails both
// comparisons.
std::string Duration(double seconds)
{
    // A rate not yet measured can make the estimate infinite or NaN: show none rather than cast it.
    const long long whole = seconds > 0 && seconds < 1e12 ? std::llround(seconds) : 0;
    // Below 1e12 seconds the hours have at most nine digits, so the longest text fits with room to
    // spare.
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole / 60 % 60);
    else if (whole >= 60)
        std::snprintf(text, sizeof text, "%lldm%02llds", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%llds", whole);
    return text;
}

// The progress line: battles done of the total, battles a second, time left.
void ShowProgress(std::size_t done, std::size_t total, double seconds)
{
    // With 50 of 200 battles done after 10 seconds, 50 * 30 / 200 = 7.5 is cut to 7 marks and 23
    // dots, the rate is 5.0/s and the 150 battles left take 30s. An empty schedule shows a full
    // bar instead of dividing by zero.
    constexpr int kWidth = 30;
    const int filled =
        total == 0 ? kWidth : static_cast<int>(static_cast<double>(done) * kWidth / static_cast<double>(total));
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    // Until the first battle is done the rate is 0 and no estimate is possible, hence the question
    // mark.
    const std::string left = rate > 0.0 ? Duration(static_cast<double>(total - done) / rate) : std::string("?");
    // The carriage return draws over the previous line, and the escape sequence at the end erases
    // what a longer previous line left behind.
    std::fprintf(stderr, "\r[%s%s] %zu/%zu battles, %.1f/s, %s left \x1b[K", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), done, total, rate, left.c_str());
    std::fflush(stderr);
}

// Runs the jobs on the workers, with a progress bar on a terminal; false when
// Ctrl-C stopped them.
bool RunWithProgress(std::span<const TournamentEntry> entries, const std::string& configurationText,
                     std::span<const TournamentJob> jobs, std::int64_t maxTicks, unsigned workers, bool quiet,
                     std::vector<TournamentResult>& results)
{
    // Installed before the runner thread starts, so a Ctrl-C during the battles sets the flag
    // instead of ending the program with nothing written.
    CatchInterrupt();
    TakeLoadReports();
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> running{true};
    const bool progress = !quiet && ::isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    // RunJobs blocks until its work is over, so it gets a thread of its own and this one stays
    // free to redraw the bar. Capturing by reference is sound because the thread is joined before
    // this function returns.
    std::thread runner([&]() {
        RunJobs(entries, configurationText, jobs, maxTicks, workers, results, stopRequested, finished);
        // Must come after RunJobs returns: it is the signal that ends the loop below.
        running.store(false);
    });
    while (running.load()) {
        if (progress) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            ShowProgress(finished.load(), jobs.size(), elapsed.count());
        }
        // Also bounds how late the end is noticed: about 200 ms with a bar, and 20 ms without one
        // so that short runs are not held up.
        std::this_thread::sleep_for(std::chrono::milliseconds(progress ? 200 : 20));
    }
    // Joining makes everything the runner wrote to results visible here; the callers read it
    // without a lock.
    runner.join();
    if (progress) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // The last drawing in the loop may be older than the last battles, so the final count is
        // drawn once more.
        ShowProgress(finished.load(), jobs.size(), elapsed.count());
        std::fputc('\n', stderr);
    }
    // From here a Ctrl-C ends the program in the usual way, since no battle is left to watch the
    // flag.
    signal(SIGINT, SIG_DFL);
    // Nothing in this file sets the flag back to false, so a second call in the same process would
    // start out stopped.
    return !stopRequested.load();
}

// A battle whose robot could not be made (no memory for it) would be another
// battle than the one asked for: the tournament fails.
std::optional<int> CheckLoaded(std::span<const TournamentEntry> entries, std::span<const TournamentJob> jobs,
                               std::span<const TournamentResult> results)
{
    for (std::size_t index = 0; index < results.size(); ++index) {
        const BattleOutcome& outcome = results[index].outcome;
        // Battles that did not finish hold no outcome to judge; in the others, 0 means that every
        // robot was made.
        if (!results[index].done || outcome.unloaded == 0)
            continue;
        // unloaded is a robot number counted from 1, while seats counts from 0: robot 3 is found
        // in seats[2]. This needs jobs and results to be the matching lists, index for index.
        const int entry = jobs[index].seats[static_cast<std::size_t>(outcome.unloaded - 1)];
        return InputError(
            "cannot load robot program '" + entries[static_cast<std::size_t>(entry)].file +
            "': " + (outcome.loadReport.empty() ? std::string("the robot could not be made") : outcome.loadReport));
    }
    return std::nullopt;
}

// Reads or compiles every robot into memory, once.
std::optional<int> PrepareEntries(const std::vector<std::string>& files, std::vector<TournamentEntry>& entries)
{
    for (const std::string& file : files) {
        if (file == "-")
            return InputError("'-' is no robot: a tournament fills its own seats");
        // The reference holds only for this round: the next emplace_back may move the entries.
        TournamentEntry& entry = entries.emplace_back();
        entry.file = file;
        if (const std::optional<int> status = PrepareSlot(kCommand, file, ProgramLoading::InMemory, entry.program))
            return status;
        const std::vector<std::uint8_t>& image = *entry.program.image;
        // Taken over the program image, not over the text of the robot's file. RunShard hashes the
        // same bytes when it compares with a plan.
        entry.hash = ContentHash(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    }
    // Has to wait until every entry is in, because equal names can be told apart only when all are
    // known.
    NameEntries(entries);
    return std::nullopt;
}

// The configuration's text, read once; empty when there is none, which gives
// the default parts, as a missing file does.
std::optional<int> ReadConfigurationText(const std::string& path, std::string& text)
{
    std::error_code error;
    // With an error code, exists reports trouble by returning false instead of throwing, so a path
    // that cannot be looked up counts as missing. text is then left as the caller passed it.
    if (path.empty() || !std::filesystem::exists(path, error))
        return std::nullopt;
    std::variant<std::string, ReadProblem> read = ReadInputFile(path);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&read))
        return InputError("cannot read configuration '" + path + "': " + problem->reason);
    text = std::move(std::get<std::string>(read));
    return std::nullopt;
}

// Writes one output whole or not at all; false after saying why.
bool WriteOutput(const std::string& path, std::string_view bytes, std::span<const std::string> inputs, int& status)
{
    // status is changed only on failure, so a caller can pass the same variable through several
    // outputs and still see that one went wrong.
    OutputFile file;
    if (const std::optional<OutputFile::Problem> problem = file.Open(path, inputs)) {
        std::fprintf(stderr, "wyrmeld tournament: cannot write '%s': %s\n", path.c_str(), problem->reason.c_str());
        // A refused path is the user's mistake and counts as bad usage; other trouble in opening
        // the file counts as a failed write.
        status = problem->refused ? kBadUsage : kFailed;
        return false;
    }
    file.Write(bytes);
    // Success is claimed only after Commit: a failure while finishing the file is reported here
    // and not at Write.
    if (const std::optional<std::string> failure = file.Commit()) {
        std::fprintf(stderr, "wyrmeld tournament: cannot write '%s': %s\n", path.c_str(), failure->c_str());
        status = kFailed;
        return false;
    }
    return true;
}

// The results are written only when every battle has run: a folder that
// cannot hold them is found before the first battle, not after the last.
std::optional<std::string> UnusableFolder(const std::string& output)
{
    std::filesystem::path folder = std::filesystem::path(output).parent_path();
    // A bare name such as "out.json" has no parent part and goes into the working directory.
    if (folder.empty())
        folder = ".";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return std::string(std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        return std::string(std::strerror(ENOTDIR));
    // Making a file in a folder takes both write and search permission on the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

// An output that would destroy an input (or is no regular file) is refused
// before anything runs.
std::optional<int> RefuseOutputs(const std::vector<std::optional<std::string>>& outputs,
                                 std::span<const std::string> inputs)
{
    // Stops at the first unusable path; options that were not given are skipped.
    for (const std::optional<std::string>& output : outputs) {
        if (!output)
            continue;
        if (const std::optional<std::string> refused = RefusedOutput(*output, inputs))
            return InputError("cannot write '" + *output + "': " + *refused);
        if (const std::optional<std::string> missing = UnusableFolder(*output))
            return InputError("cannot write '" + *output + "': " + *missing);
    }
    return std::nullopt;
}

// The outputs asked for, the table on standard output; the status.
int Report(const Options& options, const TournamentReport& report, std::span<const std::string> inputs)
{
    // Each output is tried even when an earlier one failed, so one bad path does not cost the user
    // the others.
    int status = kDone;
    if (options.json)
        WriteOutput(*options.json, TournamentJson(report), inputs, status);
    if (options.csv)
        WriteOutput(*options.csv, StandingsCsv(report), inputs, status);
    if (options.html)
        WriteOutput(*options.html, TournamentPage(report), inputs, status);
    const std::string table = StandingsTable(report);
    // The flush belongs to the test: standard output is buffered, and a full disk or closed pipe
    // may show up only when the buffer is written out.
    if (std::fwrite(table.data(), 1, table.size(), stdout) != table.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "wyrmeld tournament: cannot write the standings to standard output\n");
        status = kFailed;
    }
    // Partial results change the status only when all else went well, so a failed write is not
    // hidden behind 130.
    if (report.partial && status == kDone)
        status = 130;
    return status;
}

// Lists the files that the outputs must not overwrite: every robot file and the configuration, if
// there is one.
std::vector<std::string> InputsOf(std::span<const TournamentEntry> entries, const std::string& configuration)
{
    std::vector<std::string> inputs;
    for (const TournamentEntry& entry : entries)
        inputs.push_back(entry.file);
    if (!configuration.empty())
        inputs.push_back(configuration);
    return inputs;
}

int RunHere(const Options& options)
{
    std::optional<std::string> configuration = PrepareBattleConfiguration(kCommand, options.configuration);
    if (!configuration)
        return kBadUsage;
    std::string configurationText;
    if (const std::optional<int> status = ReadConfigurationText(*configuration, configurationText))
        return *status;
    std::error_code error;
    // A path without a file stands for the default parts. Clearing it, after the read above, makes
    // a plan record an empty path, which RunShard takes as "nothing to read", and keeps the path
    // out of the list of inputs.
    if (!std::filesystem::exists(*configuration, error))
        configuration->clear();

    std::vector<TournamentEntry> entries;
    if (const std::optional<int> status = PrepareEntries(options.operands, entries))
        return *status;
    // Neither flag means both kinds, with melee only where four entries exist. Three robots give 6
    // duels. Five give 20 duels and, without sampling, 5 sets in 4 rotations, which is 40 battles.
    const bool both = !options.duels && !options.melee;
    const bool melee = options.melee || (both && entries.size() >= 4);
    // Melee asked for by name with too few robots is an error, whereas the default above just
    // leaves it out.
    if (options.melee && entries.size() < 4)
        return InputError("--melee needs at least four robots");
    const std::optional<std::vector<TournamentJob>> jobs =
        ScheduleJobs(entries.size(), options.duels || both, melee, options.sample, options.seed);
    if (!jobs)
        return InputError("more than " + std::to_string(kMostBattles) + " battles: draw sets with --sample N");
    const std::vector<std::string> inputs = InputsOf(entries, *configuration);
    // Comes after the loading, since the inputs must be known, and before the battles, so that a
    // bad path costs no computing time.
    if (const std::optional<int> status =
            RefuseOutputs({options.json, options.csv, options.html, options.plan}, inputs))
        return *status;

    // A plan is written only after the robots were loaded and the schedule was accepted. This
    // branch returns before any battle runs and leaves the other outputs unwritten.
    if (options.plan) {
        TournamentPlan plan;
        plan.maxTicks = options.maxTicks;
        plan.configurationPath = *configuration;
        // Computed for an empty text too, so that RunShard can compare hashes without a special
        // case for the default parts.
        plan.configurationHash = ContentHash(configurationText);
        plan.entries = entries;
        plan.jobs = *jobs;
        // Checked before anything is written, so a refused name leaves no new plan behind.
        for (const TournamentEntry& entry : entries) {
            if (entry.file.find_first_of("\t\n") != std::string::npos)
                return InputError("cannot plan '" + entry.file + "': a file name with a tab or line end");
        }
        int status = kDone;
        WriteOutput(*options.plan, WritePlan(plan), inputs, status);
        return status;
    }

    std::vector<TournamentResult> results;
    const bool finished = RunWithProgress(entries, configurationText, *jobs, options.maxTicks,
                                          options.jobs.value_or(CoreCount()), options.quiet, results);
    // Looked at even after Ctrl-C, because a robot that could not be made spoils the finished
    // battles as well. No output has been written yet.
    if (const std::optional<int> status = CheckLoaded(entries, *jobs, results))
        return *status;
    const std::vector<Standing> standings = ComputeStandings(entries, *jobs, results);
    // The report holds only views of these local lists, so they have to live until Report returns.
    return Report(options, {entries, *jobs, results, standings, !finished}, inputs);
}

// Returns the whole text, or nullopt after printing the problem; what names the kind of file in
// the message. status is touched only on failure.
std::optional<std::string> ReadText(const std::string& path, std::string_view what, int& status)
{
    std::variant<std::string, ReadProblem> read = ReadInputFile(path);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&read)) {
        status = InputError("cannot read " + std::string(what) + " '" + path + "': " + problem->reason);
        return std::nullopt;
    }
    return std::move(std::get<std::string>(read));
}

int RunShard(const Options& options)
{
    int status = kDone;
    const std::optional<std::string> planText = ReadText(*options.run, "plan", status);
    if (!planText)
        return status;
    std::string problem;
    std::optional<TournamentPlan> plan = ReadPlan(*planText, problem);
    if (!plan)
        return InputError("plan '" + *options.run + "': " + problem);

    // Every program and the configuration must be the ones planned.
    std::string configurationText;
    // An empty path leaves the text empty, and the hash of that empty text must still equal the
    // one RunHere recorded.
    if (!plan->configurationPath.empty()) {
        const std::optional<std::string> text = ReadText(plan->configurationPath, "configuration", status);
        if (!text)
            return status;
        configurationText = *text;
    }
    if (ContentHash(configurationText) != plan->configurationHash)
        return InputError("configuration '" + plan->configurationPath + "' does not match the plan (hash " +
                          ContentHash(configurationText) + ", planned " + plan->configurationHash + ")");
    // A plan read back has names and hashes but no programs, so each robot is loaded again here
    // and must give the same hash. A changed robot would mix battles of different programs in one
    // set of standings.
    for (TournamentEntry& entry : plan->entries) {
        if (const std::optional<int> failed =
                PrepareSlot(kCommand, entry.file, ProgramLoading::InMemory, entry.program))
            return *failed;
        const std::vector<std::uint8_t>& image = *entry.program.image;
        const std::string hash =
            ContentHash(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
        if (hash != entry.hash)
            return InputError("robot '" + entry.file + "' does not match the plan (hash " + hash + ", planned " +
                              entry.hash + ")");
    }

    std::vector<std::string> inputs = InputsOf(plan->entries, plan->configurationPath);
    // The plan is an input as well, so --out cannot name it.
    inputs.push_back(*options.run);
    if (const std::optional<int> refused = RefuseOutputs({options.out}, inputs))
        return *refused;
    // ParseOptions has made sure that shard and out are both set with --run.
    const auto [shard, shards] = *options.shard;
    std::vector<TournamentJob> jobs;
    // Shard 2 of 3 over 7 battles takes the indices 1 and 4. The copied jobs keep their ids from
    // the plan, which Merge uses to put the results back in place.
    for (std::size_t index : ShardJobs(plan->jobs.size(), shard, shards))
        jobs.push_back(plan->jobs[index]);
    // Parallel to this shard's jobs, not to plan->jobs. The tick limit comes from the plan and not
    // from --max-ticks, so every shard stops its battles at the same tick.
    std::vector<TournamentResult> results;
    const bool finished = RunWithProgress(plan->entries, configurationText, jobs, plan->maxTicks,
                                          options.jobs.value_or(CoreCount()), options.quiet, results);
    // Returns before the results are written, so a shard with a robot that could not be made gives
    // Merge nothing new to read.
    if (const std::optional<int> failed = CheckLoaded(plan->entries, jobs, results))
        return *failed;
    // Written after Ctrl-C too, with the battles that finished. The plan's text goes along, which
    // lets Merge check that all shards belong together.
    WriteOutput(*options.out, WriteShardResults(*planText, shard, shards, jobs, results), inputs, status);
    if (!finished && status == kDone)
        status = 130;
    return status;
}

int Merge(const Options& options)
{
    std::vector<ShardResults> shards;
    int status = kDone;
    for (const std::string& path : options.operands) {
        const std::optional<std::string> text = ReadText(path, "results", status);
        if (!text)
            return status;
        std::string problem;
        std::optional<ShardResults> read = ReadShardResults(*text, problem);
        if (!read)
            return InputError("results '" + path + "': " + problem);
        // Comparing with the first file is enough, since each file kept so far has passed the same
        // test. The texts must match exactly.
        if (!shards.empty() && read->planText != shards.front().planText)
            return InputError("results '" + path + "' come from another plan than '" + options.operands.front() + "'");
        if (!shards.empty() && read->shards != shards.front().shards)
            return InputError("results '" + path + "' are of another number of shards");
        for (const ShardResults& other : shards) {
            if (other.shard == read->shard)
                return InputError("shard " + std::to_string(read->shard) + " is given twice");
        }
        shards.push_back(std::move(*read));
    }
    if (const std::optional<int> refused = RefuseOutputs({options.json, options.csv, options.html}, options.operands))
        return *refused;
    // Refers into the first element, so shards must not grow or shrink from here on. The loop
    // below moves out only the outcomes and leaves the plan intact.
    const TournamentPlan& plan = shards.front().plan;
    // One slot for each battle of the plan, all starting as not done.
    std::vector<TournamentResult> results(plan.jobs.size());
    for (ShardResults& shard : shards) {
        for (auto& [id, outcome] : shard.outcomes) {
            // Ids count from 1 and slots from 0: battle 1 goes to slot 0. The order of the files
            // therefore has no effect on the standings.
            TournamentResult& result = results[static_cast<std::size_t>(id - 1)];
            if (result.done)
                return InputError("battle " + std::to_string(id) + " has two results");
            result.outcome = std::move(outcome);
            result.done = true;
        }
    }
    // Unlike an interrupted run, a merge gives no partial standings: a single gap ends it. The
    // count of all gaps is worked out only once the first is found.
    for (std::size_t index = 0; index < results.size(); ++index) {
        if (!results[index].done) {
            std::size_t missing = 0;
            for (const TournamentResult& result : results)
                missing += result.done ? 0 : 1;
            return InputError(std::to_string(missing) + " of " + std::to_string(results.size()) +
                              " battles have no result (the first: battle " + std::to_string(index + 1) +
                              "): merge the results of every shard, each run to its end");
        }
    }
    const std::vector<Standing> standings = ComputeStandings(plan.entries, plan.jobs, results);
    // partial is false because the loop above has shown that every battle has a result.
    return Report(options, {plan.entries, plan.jobs, results, standings, false}, options.operands);
}

}  // namespace

// ParseOptions allows at most one mode, so the order of the tests does not matter. RunHere serves
// both the ordinary run and --plan, which share everything up to the schedule.
int RunTournament(std::span<const std::string_view> args)
{
    Options options;
    if (const std::optional<int> status = ParseOptions(args, options))
        return *status;
    if (options.run)
        return RunShard(options);
    if (options.merge)
        return Merge(options);
    return RunHere(options);
}

}  // namespace wyrmeld::cli
