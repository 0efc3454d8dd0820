/*
 * Carries out the battle subcommand, from its words to its exit status. The words become an
 * Options, and PrepareBattle fills a PreparedBattle from them with the programs, the configuration
 * text and the list of input paths. FightBattle then plays the battle on a driver whose trace
 * lines go to standard output through the hooks, and hands back a BattleOutcome to be printed as
 * text or JSON. The outputs follow a fixed order around this: their paths are checked against the
 * inputs, they are opened before the battle, and they are committed after it but before the result
 * is printed. A step that fails returns its status at once, so the steps after it can rely on what
 * came before.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/arguments.h"
#include "cli/battle_configuration.h"
#include "cli/battle_run.h"
#include "cli/commands.h"
#include "cli/data_files.h"
#include "cli/shown_text.h"
#include "compiler/compiler.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "world/battle_driver.h"
#include "world/battle_file.h"

namespace wyrmeld::cli {
namespace {

// The figures in this text are typed by hand and do not follow the constants: 1073741824 is
// kDefaultMaxRecordBytes (2 to the power 30), 100000 stands for kDefaultMaxTicks, and the four
// SLOTs for kSlotCount. Change them together.
constexpr const char* kBattleUsage = "usage: wyrmeld battle [--config FILE] [--max-ticks N] [--record FILE]\n"
                                     "                      [--max-record-bytes N] [--json] [--quiet]\n"
                                     "                      SLOT1 [SLOT2 [SLOT3 [SLOT4]]]\n"
                                     "       wyrmeld battle [options] BATTLE.wyb\n"
                                     "\n"
                                     "Runs one battle without a window, with the runtime window's driver: four\n"
                                     "start-up ticks (the robots charge ten times in each; their programs do not\n"
                                     "run yet), then battle ticks until the 51st tick after the battle is decided.\n"
                                     "SLOTn is the robot of selector n: a robot program (.kvo), a robot source\n"
                                     "(.dna, compiled first), or - for an empty selector. A battle file (.wyb,\n"
                                     "written by --save) in place of the slots runs its battle again: the same\n"
                                     "programs, configuration and tick limit give the same record, byte for byte.\n"
                                     "\n"
                                     "options:\n"
                                     "  --config FILE     parts configuration (default: World.Cfg in the working\n"
                                     "                    directory, else the installed copy)\n"
                                     "  --max-ticks N     stop after N ticks even when the battle is not decided\n"
                                     "                    (default 100000)\n"
                                     "  --record FILE     write the battle record: one JSON object per tick; FILE\n"
                                     "                    must not be an input of the battle, and is replaced only\n"
                                     "                    when the whole record was written\n"
                                     "  --max-record-bytes N\n"
                                     "                    stop the battle, with status 1, when the record would\n"
                                     "                    grow past N bytes (default 1073741824, 1 GiB)\n"
                                     "  --save FILE       also write the battle to FILE (.wyb): the programs' bytes,\n"
                                     "                    the configuration's text and the tick limit, to run again\n"
                                     "                    or share\n"
                                     "  --json            print the result as one JSON object\n"
                                     "  --quiet           do not print the robots' trace lines\n"
                                     "  -h, --help        show this help\n"
                                     "\n"
                                     "With a battle file, --max-ticks replaces its tick limit; --config cannot be\n"
                                     "given.\n"
                                     "\n"
                                     "exit status: 0 the battle ran and its result was printed; 1 the record, the\n"
                                     "battle file or standard output could not be written, the record reached its\n"
                                     "limit, or memory ran out; 2 bad usage or an unusable input (a file that\n"
                                     "cannot be read, a robot source with any diagnostic, a program that cannot be\n"
                                     "loaded, a record that would replace an input or cannot be created, a file\n"
                                     "that is not a battle file)\n";

constexpr std::size_t kSlotCount = 4;
// A hostile set of programs can fill a disk within minutes at 100,000 ticks.
constexpr std::uint64_t kDefaultMaxRecordBytes = std::uint64_t{1} << 30;

// The words of the command after parsing. The defaults here are what an option that was not given
// leaves behind, so the optional fields also tell whether their option was given at all.
struct Options {
    std::optional<std::string> configuration;
    std::int64_t maxTicks = kDefaultMaxTicks;
    // Tells a limit that was asked for from the default, even when both are the same number.
    // PrepareBattle needs the difference because a battle file brings its own tick limit, which
    // only an explicit --max-ticks replaces.
    bool maxTicksGiven = false;
    std::optional<std::string> record;
    std::optional<std::string> save;
    std::uint64_t maxRecordBytes = kDefaultMaxRecordBytes;
    bool json = false;
    bool quiet = false;
    // In selector order, as typed, with "-" for an empty selector kept as a word. After a
    // successful parse there are one to four entries, and a battle file is then the only one.
    std::vector<std::string> slots;
};

// The qualified name is needed: inside this namespace a plain InputError would find only this
// one-argument function, which hides the two-argument one of the enclosing namespace.
int InputError(std::string_view what) { return cli::InputError("battle", what); }

// Parses the words; on an error prints it and returns its status.
std::optional<int> ParseOptions(std::span<const std::string_view> args, Options& options)
{
    // A returned status means that the command ends here, for --help as well as for an error;
    // nullopt means that the battle can go ahead.
    Arguments arguments("battle", args);
    while (arguments.Next()) {
        const std::string_view arg = arguments.Word();
        // Tested before the option names, so that "-" counts as a slot and so does every word
        // after "--": in "-- --json" the second word is a slot with the name --json.
        if (arguments.IsOperand()) {
            if (options.slots.size() == kSlotCount)
                return arguments.UsageError("more than four SLOTs given");
            options.slots.emplace_back(arg);
            continue;
        }
        // Acts as soon as it is reached. A mistake in an earlier word is still reported first,
        // while the words after it are never looked at.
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
            // Value takes the next word whatever it looks like, so "--config --json" names a file
            // "--json" and does not turn JSON on. When an option is repeated, the last value
            // stays. The same holds for the other options with a value.
            options.configuration = arguments.Value();
            if (!options.configuration)
                return arguments.UsageError("--config needs a file name");
            continue;
        }
        if (arg == "--save") {
            options.save = arguments.Value();
            if (!options.save)
                return arguments.UsageError("--save needs a file name");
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
            options.maxTicksGiven = true;
            continue;
        }
        if (arg == "--max-record-bytes") {
            const std::optional<std::string> text = arguments.Value();
            if (!text)
                return arguments.UsageError("--max-record-bytes needs a number");
            const std::optional<std::int64_t> bytes = ParseCount(*text);
            if (!bytes)
                return arguments.UsageError("--max-record-bytes needs a whole number of 0 or more, not '" + *text +
                                            "'");
            // A negative count would wrap to a huge limit in this cast, so it depends on
            // ParseCount turning such text away, as the message above says.
            options.maxRecordBytes = static_cast<std::uint64_t>(*bytes);
            continue;
        }
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    // The checks from here on concern the words as a whole, so they wait until the loop has seen
    // them all; options may therefore stand before, between or after the slots.
    if (options.slots.empty())
        return arguments.UsageError("no SLOT given");
    // Only the name decides, in upper or lower case, and a match in any position counts: "a.kvo
    // b.wyb" is refused just like "b.wyb a.kvo".
    const bool battleFile = std::any_of(options.slots.begin(), options.slots.end(), [](const std::string& slot) {
        return EndsWithIgnoringCase(slot, kBattleFileExtension);
    });
    if (battleFile && options.slots.size() > 1)
        return arguments.UsageError("a battle file takes the place of all four SLOTs");
    if (battleFile && options.configuration)
        return arguments.UsageError("--config cannot be given with a battle file, which holds its configuration");
    return std::nullopt;
}

// Prints the trace lines as the driver hands them over.
class TerminalHooks final : public BattleHooks {
public:
    explicit TerminalHooks(bool quiet) : quiet_(quiet) {}

    void Message(std::string_view text) override
    {
        // Needed even though the driver can be told to drop messages: with both --quiet and
        // --record it keeps them for the record, and they must still not reach the terminal.
        if (quiet_)
            return;
        // Written by length, since a string_view need not end in a null character.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }

private:
    bool quiet_;
};

void AppendInteger(std::string& out, long long value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its error code needs no check. It writes no terminator either, which is why the
    // append below goes by the end pointer.
    std::array<char, 24> digits;
    const std::to_chars_result written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), written.ptr);
}

// The result is put together here and written at once: seven formatted
// prints cost a battle process more than its last two ticks.
void PrintText(const BattleOutcome& outcome)
{
    std::string out;
    // An estimate to avoid regrowth, not a limit: four robots give 128 + 96 * 4 = 512 bytes, and
    // longer file names simply make the string grow.
    out.reserve(128 + 96 * outcome.robots.size());
    // Robots are numbered from 1, which leaves 0 free to mean that nobody won.
    if (outcome.winner != 0) {
        out += "winner: robot ";
        AppendInteger(out, outcome.winner);
        out += '\n';
    } else {
        out += "winner: none\n";
    }
    if (outcome.decided) {
        out += "decided: at tick ";
        AppendInteger(out, outcome.decidedAt);
    } else {
        out += "decided: no, stopped at the tick limit of ";
        AppendInteger(out, outcome.maxTicks);
    }
    out += "\nticks: ";
    AppendInteger(out, outcome.ticks);
    out += '\n';
    for (const RobotOutcome& robot : outcome.robots) {
        out += "robot ";
        AppendInteger(out, robot.number);
        out += ": ";
        out += Shown(robot.file);
        // An empty destroyedAt means that the robot survived. With a decision at tick 900, a robot
        // destroyed at 899 gets no note, while one destroyed at 900 or later is marked as "after
        // the decision"; without a decision no robot gets the note.
        if (robot.destroyedAt) {
            out += ", destroyed at tick ";
            AppendInteger(out, *robot.destroyedAt);
            // Shells fly on after the decision and may still destroy the winner.
            if (outcome.decided && *robot.destroyedAt >= outcome.decidedAt)
                out += ", after the decision";
        } else {
            out += ", survived";
        }
        out += ", damage ";
        AppendInteger(out, robot.damage);
        out += ", battery ";
        AppendInteger(out, robot.battery);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void PrintJson(const BattleOutcome& outcome)
{
    std::string out;
    AppendBattleJson(out, outcome);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// The caller picks the status, because the same message serves two moments: kBadUsage when the
// path is refused or cannot be opened before the battle, kFailed when the commit fails after it.
int CannotWriteRecord(const std::string& path, const std::string& reason, int status)
{
    std::fprintf(stderr, "wyrmeld battle: cannot write record '%s': %s\n", path.c_str(), reason.c_str());
    return status;
}

int CannotWriteBattleFile(const std::string& path, const std::string& reason, int status)
{
    std::fprintf(stderr, "wyrmeld battle: cannot write battle file '%s': %s\n", path.c_str(), reason.c_str());
    return status;
}

}  // namespace

int RunBattle(std::span<const std::string_view> args)
{
    Options options;
    if (const std::optional<int> status = ParseOptions(args, options))
        return *status;

    PreparedBattle battle;
    // The fields are filled by position, so their order must match BattleSource; the last one says
    // whether the battle is to be saved.
    const BattleSource source{options.configuration, options.slots, options.maxTicks, options.maxTicksGiven,
                              options.save.has_value()};
    // Checked before any input is read: an output over an input would destroy it.
    auto checkOutputs = [&](const std::vector<std::string>& inputs) -> std::optional<int> {
        // This only compares paths and opens nothing. A status returned from here is meant to stop
        // the preparation; nullopt lets it go on.
        if (options.record) {
            if (const std::optional<std::string> refused = RefusedOutput(*options.record, inputs))
                return CannotWriteRecord(*options.record, *refused, kBadUsage);
        }
        if (options.save) {
            if (const std::optional<std::string> refused = RefusedOutput(*options.save, inputs))
                return CannotWriteBattleFile(*options.save, *refused, kBadUsage);
        }
        return std::nullopt;
    };
    if (const std::optional<int> status = PrepareBattle("battle", source, checkOutputs, battle))
        return *status;

    // Opened once the inputs are ready but before the battle, so a path that cannot be created is
    // reported without playing a battle first. Without --record the object stays unopened, and
    // FightBattle gets a null pointer in its place.
    OutputFile record;
    if (options.record) {
        if (const std::optional<OutputFile::Problem> problem = record.Open(*options.record, battle.inputs))
            return CannotWriteRecord(*options.record, problem->reason, kBadUsage);
    }
    OutputFile save;
    if (options.save) {
        if (const std::optional<OutputFile::Problem> problem = save.Open(*options.save, battle.inputs))
            return CannotWriteBattleFile(*options.save, problem->reason, kBadUsage);
    }

    TakeLoadReports();
    // Declared before the driver that is built on it, so that it is destroyed after the driver.
    TerminalHooks hooks(options.quiet);
    BattleDriver driver(hooks);
    // Trace lines are read by the terminal and by the record only.
    driver.KeepMessages(!options.quiet || options.record.has_value());
    // The request notes are for debuggers; nothing here reads them.
    driver.KeepRequestNotes(false);
    // The text is read from memory, so a battle file gives the parts its
    // file gave.
    const BattleOutcome outcome = FightBattle(
        driver, ConfigurationSource{battle.configurationName, &battle.configurationText, nullptr}, battle.programs,
        battle.slotNames, battle.maxTicks, options.record ? &record : nullptr, options.maxRecordBytes);
    // unloaded is a selector number counted from 1, with 0 for no failure: 3 means slotNames[2].
    // Returning here skips both commits, so a battle that could not start leaves no finished
    // record or battle file.
    if (outcome.unloaded != 0) {
        const std::string& slot = battle.slotNames[static_cast<std::size_t>(outcome.unloaded - 1)];
        return InputError(
            "cannot load robot program '" + slot +
            "': " + (outcome.loadReport.empty() ? std::string("the robot could not be made") : outcome.loadReport));
    }
    // The lines written before the limit are still committed, so the user can read the record up
    // to there, but the status is kFailed even when that works. ticks is a count while the message
    // names a tick: after 500 ticks it says 499.
    if (outcome.recordFull) {
        std::fprintf(stderr,
                     "wyrmeld battle: the record '%s' reached the limit of %llu bytes after tick %lld; the battle "
                     "was stopped (see --max-record-bytes)\n",
                     options.record->c_str(), static_cast<unsigned long long>(options.maxRecordBytes),
                     static_cast<long long>(outcome.ticks - 1));
        if (const std::optional<std::string> failure = record.Commit())
            return CannotWriteRecord(*options.record, *failure, kFailed);
        return kFailed;
    }
    // Committed before anything is printed, so a result on standard output means that the
    // requested files were finished. The record goes first; if the battle file then fails, the
    // record stays committed.
    if (options.record) {
        if (const std::optional<std::string> failure = record.Commit())
            return CannotWriteRecord(*options.record, *failure, kFailed);
    }
    if (options.save) {
        // Made from the prepared battle and not from the outcome: the file holds what is needed to
        // run the battle again, not how it ended.
        save.Write(BattleFileText(ToBattleFile(battle, WYRMELD_VERSION)));
        if (const std::optional<std::string> failure = save.Commit())
            return CannotWriteBattleFile(*options.save, *failure, kFailed);
    }
    if (options.json)
        PrintJson(outcome);
    else
        PrintText(outcome);
    return kDone;
}

}  // namespace wyrmeld::cli
