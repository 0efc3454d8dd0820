#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/battle_configuration.h"
#include "cli/battle_run.h"
#include "cli/commands.h"
#include "world/battle_driver.h"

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

constexpr std::size_t kSlotCount = 4;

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
    return cli::InputError("battle", what);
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
            const std::optional<std::int64_t> ticks = ParseCount(*text);
            if (!ticks)
                return arguments.UsageError("--max-ticks needs a whole number of 0 or more, not '" + *text + "'");
            options.maxTicks = *ticks;
            continue;
        }
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    if (options.slots.empty())
        return arguments.UsageError("no SLOT given");
    return std::nullopt;
}

// Reads or compiles every slot; a slot that cannot be used is an error.
std::optional<int> PrepareSlots(const Options& options, std::vector<RobotProgram>& programs)
{
    for (const std::string& slot : options.slots) {
        if (const std::optional<int> status = PrepareSlot("battle", slot, ProgramLoading::ByTheRobot,
                                                          programs.emplace_back()))
            return status;
    }
    return std::nullopt;
}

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
    std::string out;
    AppendBattleJson(out, outcome);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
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
    const BattleOutcome outcome =
        FightBattle(driver, ConfigurationSource{*configuration, nullptr, nullptr}, programs, options.slots,
                    options.maxTicks, record);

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
