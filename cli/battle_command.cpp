#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/arguments.h"
#include "cli/battle_configuration.h"
#include "cli/commands.h"
#include "cli/data_files.h"
#include "cli/diagnostic_line.h"
#include "compiler/compiler.h"
#include "robot/tank.h"
#include "world/battle_driver.h"
#include "world/battle_record.h"

namespace wyrmeld::cli {
namespace {

constexpr const char* kBattleUsage =
    "usage: wyrmeld battle [--config FILE] [--max-ticks N] [--record FILE] [--json] [--quiet]\n"
    "                      SLOT1 [SLOT2 [SLOT3 [SLOT4]]]\n"
    "\n"
    "Runs one battle without a window, with the runtime window's driver: four\n"
    "start-up ticks (the robots charge ten times in each; their programs do not\n"
    "run yet), then battle ticks until the 51st tick after the battle is decided.\n"
    "SLOTn is the robot of selector n: a robot program (.kvo), a robot source\n"
    "(.dna, compiled first), or - for an empty selector.\n"
    "\n"
    "options:\n"
    "  --config FILE     parts configuration (default: World.Cfg in the working\n"
    "                    directory, else the installed copy)\n"
    "  --max-ticks N     stop after N ticks even when the battle is not decided\n"
    "                    (default 100000)\n"
    "  --record FILE     write the battle record: one JSON object per tick\n"
    "  --json            print the result as one JSON object\n"
    "  --quiet           do not print the robots' trace lines\n"
    "  -h, --help        show this help\n"
    "\n"
    "exit status: 0 the battle ran, 1 the record could not be written,\n"
    "2 bad usage or an unusable input\n";

constexpr std::int64_t kDefaultMaxTicks = 100000;
constexpr std::size_t kSlotCount = 4;
// The program counter is a 32-bit offset: larger images cannot load.
constexpr std::uintmax_t kLargestProgram = 0x80000000u;

struct Options {
    std::optional<std::string> configuration;
    std::int64_t maxTicks = kDefaultMaxTicks;
    std::optional<std::string> record;
    bool json = false;
    bool quiet = false;
    std::vector<std::string> slots;
};

int InputError(std::string_view what)
{
    std::fprintf(stderr, "wyrmeld battle: %.*s\n", static_cast<int>(what.size()), what.data());
    return kBadUsage;
}

// Parses the words; on an error prints it and returns its status.
std::optional<int> ParseOptions(std::span<const std::string_view> args, Options& options)
{
    Arguments arguments("battle", args);
    while (arguments.Next()) {
        const std::string_view arg = arguments.Word();
        if (arguments.IsOperand()) {
            if (options.slots.size() == kSlotCount)
                return arguments.UsageError("more than four SLOTs given");
            options.slots.emplace_back(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kBattleUsage, stdout);
            return kDone;
        }
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        if (arg == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (arg == "--config") {
            options.configuration = arguments.Value();
            if (!options.configuration)
                return arguments.UsageError("--config needs a file name");
            continue;
        }
        if (arg == "--record") {
            options.record = arguments.Value();
            if (!options.record)
                return arguments.UsageError("--record needs a file name");
            continue;
        }
        if (arg == "--max-ticks") {
            const std::optional<std::string> text = arguments.Value();
            if (!text)
                return arguments.UsageError("--max-ticks needs a number");
            std::int64_t ticks = 0;
            const char* end = text->data() + text->size();
            const auto [last, error] = std::from_chars(text->data(), end, ticks);
            if (error != std::errc() || last != end || ticks < 0)
                return arguments.UsageError("--max-ticks needs a whole number of 0 or more, not '" + *text + "'");
            options.maxTicks = ticks;
            continue;
        }
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    if (options.slots.empty())
        return arguments.UsageError("no SLOT given");
    return std::nullopt;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending)
{
    if (text.size() < ending.size())
        return false;
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char a = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
        if (a != ending[i])
            return false;
    }
    return true;
}

bool IsReadableFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    return static_cast<bool>(file);
}

// A program slot must name a readable file that fits the 32-bit program
// counter; nullopt when it does, else what is wrong with it. The robot then
// loads the file itself, so that its bytes are held in memory only once.
std::optional<std::string> ProgramProblem(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || !IsReadableFile(path))
        return "cannot read robot program '" + path + "'";
    if (size > kLargestProgram)
        return "robot program '" + path + "' is too large to load (more than 2 GiB)";
    return std::nullopt;
}

// A robot source is compiled in memory in two passes, as the compiler
// window would; its diagnostics go to standard error.
std::optional<int> CompileSlot(const std::string& source, RobotProgram& program)
{
    if (!IsReadableFile(source))
        return InputError("cannot read robot source '" + source + "'");
    const std::optional<std::string> dictionary = FindDataFile(kDictionaryFileName, std::nullopt);
    if (!dictionary)
        return InputError("dictionary '" + std::string(kDictionaryFileName) + "' not found, needed for '" + source +
                          "'");
    CompileResult result = CompileSource(source, *dictionary);
    for (const Diagnostic& diagnostic : result.diagnostics)
        PrintDiagnosticLine(stderr, source, diagnostic);
    if (result.status != 1)
        return InputError("cannot compile robot source '" + source + "'");
    program.image = std::move(result.program);
    return std::nullopt;
}

// Reads or compiles every slot; a slot that cannot be used is an error.
std::optional<int> PrepareSlots(const Options& options, std::vector<RobotProgram>& programs)
{
    for (const std::string& slot : options.slots) {
        RobotProgram& program = programs.emplace_back();
        if (slot == "-")
            continue;
        program.file = slot;
        if (EndsWithIgnoringCase(slot, ".dna")) {
            if (const std::optional<int> status = CompileSlot(slot, program))
                return status;
            continue;
        }
        if (const std::optional<std::string> problem = ProgramProblem(slot))
            return InputError(*problem);
    }
    return std::nullopt;
}

// What the result tells of one robot that took part.
struct RobotOutcome {
    std::int32_t number = 0;
    std::string file;
    std::optional<std::int64_t> destroyedAt;
    std::int32_t damage = 0;
    std::int32_t battery = 0;
};

struct BattleOutcome {
    int winner = 0;
    bool decided = false;
    std::int64_t decidedAt = 0;
    std::int64_t ticks = 0;
    std::int64_t maxTicks = 0;
    std::vector<RobotOutcome> robots;
};

// Prints the trace lines as the driver hands them over.
class TerminalHooks final : public BattleHooks {
public:
    explicit TerminalHooks(bool quiet) : quiet_(quiet) {}

    void Message(std::string_view text) override
    {
        if (quiet_)
            return;
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }

private:
    bool quiet_;
};

void PrintText(const BattleOutcome& outcome)
{
    if (outcome.winner != 0)
        std::printf("winner: robot %d\n", outcome.winner);
    else
        std::printf("winner: none\n");
    if (outcome.decided)
        std::printf("decided: at tick %lld\n", static_cast<long long>(outcome.decidedAt));
    else
        std::printf("decided: no, stopped at the tick limit of %lld\n", static_cast<long long>(outcome.maxTicks));
    std::printf("ticks: %lld\n", static_cast<long long>(outcome.ticks));
    for (const RobotOutcome& robot : outcome.robots) {
        std::string fate = "survived";
        if (robot.destroyedAt)
            fate = "destroyed at tick " + std::to_string(*robot.destroyedAt);
        // Shells fly on after the decision and may still destroy the winner.
        if (robot.destroyedAt && outcome.decided && *robot.destroyedAt >= outcome.decidedAt)
            fate += ", after the decision";
        std::printf("robot %d: %s, %s, damage %d, battery %d\n", static_cast<int>(robot.number), robot.file.c_str(),
                    fate.c_str(), static_cast<int>(robot.damage), static_cast<int>(robot.battery));
    }
}

void PrintJson(const BattleOutcome& outcome)
{
    std::string out = "{\"winner\":";
    if (outcome.winner != 0)
        AppendJsonNumber(out, static_cast<std::int64_t>(outcome.winner));
    else
        out += "null";
    out += outcome.decided ? ",\"decided\":true,\"decided_at\":" : ",\"decided\":false,\"decided_at\":";
    if (outcome.decided)
        AppendJsonNumber(out, outcome.decidedAt);
    else
        out += "null";
    out += ",\"ticks\":";
    AppendJsonNumber(out, outcome.ticks);
    out += ",\"robots\":[";
    for (std::size_t i = 0; i < outcome.robots.size(); ++i) {
        const RobotOutcome& robot = outcome.robots[i];
        out += i == 0 ? "{\"number\":" : ",{\"number\":";
        AppendJsonNumber(out, static_cast<std::int64_t>(robot.number));
        out += ",\"file\":";
        AppendJsonString(out, robot.file);
        out += ",\"destroyed_at\":";
        if (robot.destroyedAt)
            AppendJsonNumber(out, *robot.destroyedAt);
        else
            out += "null";
        out += ",\"damage\":";
        AppendJsonNumber(out, static_cast<std::int64_t>(robot.damage));
        out += ",\"battery\":";
        AppendJsonNumber(out, static_cast<std::int64_t>(robot.battery));
        out += '}';
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

RobotOutcome* FindOutcome(std::vector<RobotOutcome>& robots, std::int32_t number)
{
    for (RobotOutcome& robot : robots) {
        if (robot.number == number)
            return &robot;
    }
    return nullptr;
}

}  // namespace

int RunBattle(std::span<const std::string_view> args)
{
    Options options;
    if (const std::optional<int> status = ParseOptions(args, options))
        return *status;

    const std::optional<std::string> configuration = PrepareBattleConfiguration("battle", options.configuration);
    if (!configuration)
        return kBadUsage;

    std::vector<RobotProgram> programs;
    if (const std::optional<int> status = PrepareSlots(options, programs))
        return *status;

    std::FILE* record = nullptr;
    if (options.record) {
        record = std::fopen(options.record->c_str(), "wb");
        if (record == nullptr)
            return InputError("cannot write record '" + *options.record + "'");
    }

    TerminalHooks hooks(options.quiet);
    BattleDriver driver(hooks);
    driver.Start(*configuration, programs);

    BattleOutcome outcome;
    outcome.maxTicks = options.maxTicks;
    driver.GetWorld().roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        const std::size_t slot = static_cast<std::size_t>(robot->Number() - 1);
        outcome.robots.push_back({robot->Number(), options.slots[slot], std::nullopt, 0, 0});
    });

    std::string line;
    while (driver.Running() != BattleTimer::None && driver.EventsRun() < options.maxTicks) {
        const EventReport& report = driver.RunNextEvent();
        if (!report.ran)
            break;
        for (const DestroyedRobot& destroyed : report.destroyed) {
            if (RobotOutcome* robot = FindOutcome(outcome.robots, destroyed.number)) {
                robot->destroyedAt = report.tick;
                robot->damage = destroyed.damage;
                robot->battery = destroyed.battery;
            }
        }
        if (record == nullptr)
            continue;
        line.clear();
        AppendRecordLine(line, report, driver.GetWorld());
        std::fwrite(line.data(), 1, line.size(), record);
    }

    driver.GetWorld().roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        if (RobotOutcome* outcomeOfRobot = FindOutcome(outcome.robots, robot->Number())) {
            outcomeOfRobot->damage = robot->Damage();
            outcomeOfRobot->battery = robot->Battery().Level();
        }
    });
    outcome.winner = driver.Winner();
    outcome.decided = driver.Decided();
    outcome.decidedAt = driver.DecidedAt();
    outcome.ticks = driver.EventsRun();

    int status = kDone;
    if (record != nullptr) {
        const bool failed = std::ferror(record) != 0;
        if (std::fclose(record) != 0 || failed) {
            std::fprintf(stderr, "wyrmeld battle: writing the record '%s' failed\n", options.record->c_str());
            status = kFailed;
        }
    }
    if (options.json)
        PrintJson(outcome);
    else
        PrintText(outcome);
    return status;
}

}  // namespace wyrmeld::cli
