/*
 * Turns robot slots or a saved battle file into a PreparedBattle, fights it with a BattleDriver
 * and turns the outcome into JSON or the prepared battle into a battle file. PrepareBattle chooses
 * between the two sources; both hand their input paths to checkOutputs before they load the
 * robots' programs. FightBattle then starts the driver, makes sure that the programs were loaded,
 * runs events while it optionally records them, and collects the final figures. The preparing
 * functions return nullopt on success and an exit status on failure. The last load report is kept
 * per thread, and FightBattle sees one only if TakeLoadReports was called before it.
 */
#include "cli/battle_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <iterator>
#include <memory>
#include <system_error>
#include <variant>

#include "cli/battle_configuration.h"
#include "cli/commands.h"
#include "cli/data_files.h"
#include "cli/diagnostic_line.h"
#include "compiler/compiler.h"
#include "files/input_file.h"
#include "machine/control_parts.h"
#include "robot/tank.h"
#include "world/battle_record.h"

namespace wyrmeld::cli {
namespace {

// A program slot must name a readable file that fits the 32-bit program
// counter; nullopt when it does, else what is wrong with it. One stat tells
// the kind and the size; the file is opened as a descriptor rather than a
// stream, which would set up the locales that nothing else in a battle needs.
std::optional<std::string> ProgramProblem(const std::string& path)
{
    // The kind is checked before the open because opening a named pipe for reading would block
    // until a writer came. The open itself is still needed: stat succeeds on a file that the user
    // has no permission to read.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return "cannot read robot program '" + path + "'";
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return "cannot read robot program '" + path + "'";
    ::close(descriptor);
    if (static_cast<std::uintmax_t>(status.st_size) > kLargestImageSize)
        return "robot program '" + path + "' is too large to load (more than 2 GiB)";
    return std::nullopt;
}

// Fills program.image with the compiled bytes, or prints why not and returns the status. The image
// is set only at the very end, so a failed compile leaves it untouched.
std::optional<int> CompileSlot(std::string_view command, const std::string& source, RobotProgram& program)
{
    const std::optional<std::string> dictionary = FindDataFile(kDictionaryFileName, std::nullopt);
    if (!dictionary)
        return InputError(command, "dictionary '" + std::string(kDictionaryFileName) + "' not found, needed for '" +
                                       source + "'");
    // Both passes read the bytes read once, every read checked.
    std::variant<std::string, ReadProblem> dictionaryText = ReadInputFile(*dictionary);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&dictionaryText))
        return InputError(command, "cannot read dictionary '" + *dictionary + "': " + problem->reason);
    std::variant<std::string, ReadProblem> sourceText = ReadInputFile(source);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&sourceText))
        return InputError(command, "cannot read robot source '" + source + "': " + problem->reason);
    // A seat takes only the program's bytes: no source map is made for it.
    CompileResult result = CompileSourceText(std::get<std::string>(sourceText), std::get<std::string>(dictionaryText),
                                             SourceMapChoice::Skip);
    // All diagnostics are printed before the slot is refused, so the user sees the whole list and
    // not just the first one.
    for (const Diagnostic& diagnostic : result.diagnostics)
        PrintDiagnosticLine(stderr, source, diagnostic);
    // "wyrmeld compile" fails on any diagnostic, so a battle does not fight
    // with a program that compile would not pass (an expression error still
    // gives a whole program).
    if (!result.diagnostics.empty())
        return InputError(command, "cannot use robot source '" + source + "': it does not compile without diagnostics");
    program.image = std::move(result.program);
    return std::nullopt;
}

// The last load report of this thread, taken off standard output.
thread_local std::string lastLoadReport;

// Copies the line, since the view belongs to the caller, and drops its line ends: "text\n\n" is
// kept as "text". InputError and similar printers add their own line end.
void ReceiveLoadReport(std::string_view line)
{
    lastLoadReport.assign(line);
    while (!lastLoadReport.empty() && lastLoadReport.back() == '\n')
        lastLoadReport.pop_back();
}

// Searches by robot number rather than by index, because a slot left empty has no entry: with
// slots 1 and 3 taken, robot 3 is at index 1. The pointer holds only as long as the vector does
// not grow.
RobotOutcome* FindOutcome(std::vector<RobotOutcome>& robots, std::int32_t number)
{
    for (RobotOutcome& robot : robots) {
        if (robot.number == number)
            return &robot;
    }
    return nullptr;
}

}  // namespace

// The status is returned so that a caller can print and leave in one statement. In a function
// returning std::optional<int>, that value means failure and nullopt means success.
int InputError(std::string_view command, std::string_view what)
{
    std::fprintf(stderr, "wyrmeld %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
                 static_cast<int>(what.size()), what.data());
    return kBadUsage;
}

std::optional<std::int64_t> ParseCount(std::string_view text)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12x" stops at the x and is refused, as are "-1", a number
    // beyond 64 bits and "+5", whose sign from_chars does not take.
    if (text.empty() || error != std::errc() || last != end || value < 0)
        return std::nullopt;
    return value;
}

// Only the letters A to Z of the text are lowered, not those of the ending, so the ending must be
// passed in lower case: "BOB.DNA" ends with ".dna", but no text ends with ".DNA".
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

std::optional<int> PrepareSlot(std::string_view command, const std::string& slot, ProgramLoading loading,
                               RobotProgram& program)
{
    if (slot == "-")
        return std::nullopt;
    // The name is set even when the bytes are loaded as well. A "-" slot returns before this and
    // keeps an empty file and no image, which is how FightBattle tells an empty seat from a failed
    // load.
    program.file = slot;
    if (EndsWithIgnoringCase(slot, ".dna"))
        return CompileSlot(command, slot, program);
    if (const std::optional<std::string> problem = ProgramProblem(slot))
        return InputError(command, *problem);
    // Here image stays unset and only the file name is passed on. A .dna source never gets this
    // far and has an image whichever loading was chosen.
    if (loading == ProgramLoading::ByTheRobot)
        return std::nullopt;
    std::variant<std::string, ReadProblem> read = ReadInputFile(slot);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&read))
        return InputError(command, "cannot read robot program '" + slot + "': " + problem->reason);
    const std::string& bytes = std::get<std::string>(read);
    program.image = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return std::nullopt;
}

void TakeLoadReports() { SetLoadReportReceiver(ReceiveLoadReport); }

std::string LastLoadReport() { return lastLoadReport; }

BattleOutcome FightBattle(BattleDriver& driver, const ConfigurationSource& configuration,
                          std::span<const RobotProgram> programs, std::span<const std::string> slotNames,
                          std::int64_t maxTicks, OutputFile* record, std::uint64_t maxRecordBytes,
                          const std::atomic<bool>* stop)
{
    // Without this, a report from an earlier battle on the same thread could be taken for the
    // reason of a failed load in this one.
    lastLoadReport.clear();
    driver.Start(configuration, programs);

    BattleOutcome outcome;
    outcome.maxTicks = maxTicks;
    // A program that could not be loaded leaves its robot out: the battle
    // would be another one than the one asked for.
    for (std::size_t slot = 0; slot < programs.size() && slot < 4; ++slot) {
        const RobotProgram& program = programs[slot];
        const auto number = static_cast<std::int32_t>(slot + 1);
        // A seat that names a program but has no robot after Start means that its load failed.
        // Slot 0 is robot 1, so a failure in the third slot gives unloaded = 3. The check runs
        // before any event does.
        if ((program.image || !program.file.empty()) && driver.GetWorld().FindRobot(number) == nullptr) {
            outcome.unloaded = number;
            outcome.loadReport = lastLoadReport;
            return outcome;
        }
    }
    driver.GetWorld().roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        // Robot numbers start at 1 and slotNames at 0, so slotNames must reach as far as the
        // highest robot number, with an entry for empty slots too.
        const std::size_t slot = static_cast<std::size_t>(robot->Number() - 1);
        RobotOutcome& entry = outcome.robots.emplace_back();
        entry.number = robot->Number();
        entry.file = slotNames[slot];
    });

    // The record's lines are held where they are written until a block of
    // them is there, which then goes to the file without another copy; so do
    // the last ones, which are fewer. Every line passed the size check before
    // it was held, so held and handed over together never pass the limit.
    RecordLineWriter recordLines;
    // Held lines are handed over once they reach kBlock, so less than a block is held when a line
    // is added. The extra 16 KiB leave room for the line that crosses the mark.
    if (record != nullptr)
        recordLines.Reserve(OutputFile::kBlock + 16 * 1024);
    // The held lines are cleared even if the write failed. After a failure the loop ends and the
    // final handover finds nothing, so the same bytes are not written twice.
    const auto handOver = [&](std::size_t length) {
        const bool wrote = record->WriteNow(recordLines.Held().substr(0, length));
        recordLines.Clear();
        return wrote;
    };
    // The limit is tested before each round, so a maxTicks of 0 runs no event.
    while (driver.Running() != BattleTimer::None && driver.EventsRun() < maxTicks) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            outcome.interrupted = true;
            // What was recorded up to here still goes to the file, but the final figures are not
            // collected.
            if (record != nullptr)
                handOver(recordLines.Held().size());
            return outcome;
        }
        // Without a record only the events that destroy robots are read.
        const EventReport& report = record != nullptr ? driver.RunNextEvent() : driver.RunEvents(maxTicks, stop);
        if (!report.ran)
            break;
        for (const DestroyedRobot& destroyed : report.destroyed) {
            // These values are noted now because a robot that has left the roster is not visited
            // by the pass after the loop.
            if (RobotOutcome* robot = FindOutcome(outcome.robots, destroyed.number)) {
                robot->destroyedAt = report.tick;
                robot->damage = destroyed.damage;
                robot->battery = destroyed.battery;
            }
        }
        if (record == nullptr)
            continue;
        // Must be taken before Append, which adds the new line to the held text; it is also where
        // to cut if that line does not fit.
        const std::size_t held = recordLines.Held().size();
        const std::string_view line = recordLines.Append(report, driver.GetWorld());
        // Compares with the room left instead of adding up, so a limit of UINT64_MAX cannot
        // overflow. With a limit of 100, nothing written and 80 held, 20 are left: a line of 30 is
        // refused, the 80 are written and the record ends on a whole line.
        if (line.size() > maxRecordBytes - record->Written() - held) {
            outcome.recordFull = true;
            handOver(held);
            break;
        }
        // A record that cannot be written ends the battle: its rest would be lost.
        if (recordLines.Held().size() >= OutputFile::kBlock && !handOver(recordLines.Held().size()))
            break;
    }
    if (record != nullptr && !recordLines.Held().empty())
        handOver(recordLines.Held().size());

    World& world = driver.GetWorld();
    // Robots still in the roster get their figures as of the end; for the others the ones noted at
    // their destruction stand.
    world.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        if (RobotOutcome* outcomeOfRobot = FindOutcome(outcome.robots, robot->Number())) {
            outcomeOfRobot->damage = robot->Damage();
            outcomeOfRobot->battery = robot->Battery().Level();
        }
    });
    // The tallies are indexed by robot number and not taken from the roster, so destroyed robots
    // get theirs as well.
    for (RobotOutcome& robot : outcome.robots) {
        if (robot.number >= 1 && robot.number <= static_cast<std::int32_t>(world.tallies.size()))
            robot.tally = world.tallies[static_cast<std::size_t>(robot.number - 1)];
    }
    outcome.winner = driver.Winner();
    outcome.decided = driver.Decided();
    outcome.decidedAt = driver.DecidedAt();
    outcome.ticks = driver.EventsRun();
    return outcome;
}

// Appends to out without clearing it, so the object can be placed inside a larger text. Values
// that do not apply are null, not left out: an undecided battle without robots gives
// {"winner":null,"decided":false,"decided_at":null,"ticks":100000,"robots":[]} at 100000 ticks.
void AppendBattleJson(std::string& out, const BattleOutcome& outcome)
{
    out += "{\"winner\":";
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
    out += "]}";
}

namespace {

// Every file the battle reads: no output may be one of them.
std::vector<std::string> SlotInputs(const std::vector<std::string>& slots, const std::string& configuration)
{
    std::vector<std::string> inputs = {configuration};
    for (const std::string& slot : slots) {
        if (slot == "-")
            continue;
        inputs.push_back(slot);
        if (EndsWithIgnoringCase(slot, ".dna")) {
            // A dictionary that is not found is passed over silently here; CompileSlot reports it
            // when it needs it.
            if (const std::optional<std::string> dictionary = FindDataFile(kDictionaryFileName, std::nullopt))
                inputs.push_back(*dictionary);
        }
    }
    return inputs;
}

std::optional<int> PrepareFromSlots(
    std::string_view command, const BattleSource& source,
    const std::function<std::optional<int>(const std::vector<std::string>&)>& checkOutputs, PreparedBattle& battle)
{
    const std::optional<std::string> configuration =
        PrepareBattleConfiguration(command, source.configuration, &battle.configurationText);
    if (!configuration)
        return kBadUsage;
    battle.configurationName = *configuration;
    battle.inputs = SlotInputs(source.slots, *configuration);
    if (const std::optional<int> status = checkOutputs(battle.inputs))
        return status;
    // A battle to save needs every program's bytes.
    const ProgramLoading loading = source.needBytes ? ProgramLoading::InMemory : ProgramLoading::ByTheRobot;
    for (const std::string& slot : source.slots) {
        // An entry is added for every slot, "-" included, so that programs and slotNames keep the
        // same index and robot numbers match the slots. The first slot that fails ends the
        // preparation, with battle only partly filled.
        if (const std::optional<int> status = PrepareSlot(command, slot, loading, battle.programs.emplace_back()))
            return status;
    }
    battle.slotNames = source.slots;
    battle.maxTicks = source.maxTicks;
    return std::nullopt;
}

std::optional<int> PrepareFromBattleFile(
    std::string_view command, const BattleSource& source,
    const std::function<std::optional<int>(const std::vector<std::string>&)>& checkOutputs, PreparedBattle& battle)
{
    // Relies on PrepareBattle having checked that there is exactly one slot; front() on an empty
    // list would be undefined.
    const std::string& path = source.slots.front();
    battle.inputs = {path};
    if (const std::optional<int> status = checkOutputs(battle.inputs))
        return status;
    std::variant<std::string, ReadProblem> text = ReadInputFile(path);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&text))
        return InputError(command, "cannot read battle file '" + path + "': " + problem->reason);
    std::string reason;
    std::optional<BattleFile> file = ParseBattleFile(std::get<std::string>(text), reason);
    if (!file)
        return InputError(command, "cannot use battle file '" + path + "': " + reason);
    battle.configurationName = file->configurationName;
    battle.configurationText = std::move(file->configuration);
    battle.programs = file->Slots();
    // Empty seats get "-" as in a slot list, which keeps each later name at its robot's index.
    for (const std::optional<BattleFile::Seat>& seat : file->seats)
        battle.slotNames.push_back(seat ? seat->name : std::string("-"));
    // maxTicks alone cannot tell a chosen limit from the default, hence the flag. With 5000 in the
    // file, a given 200 wins; without one it stays 5000 and not kDefaultMaxTicks.
    battle.maxTicks = source.maxTicksGiven ? source.maxTicks : file->maxTicks;
    return std::nullopt;
}

}  // namespace

std::optional<int> PrepareBattle(std::string_view command, const BattleSource& source,
                                 const std::function<std::optional<int>(const std::vector<std::string>&)>& checkOutputs,
                                 PreparedBattle& battle)
{
    // The extension counts only for a single slot; among several, such a name is treated like any
    // other program.
    if (source.slots.size() == 1 && EndsWithIgnoringCase(source.slots.front(), kBattleFileExtension))
        return PrepareFromBattleFile(command, source, checkOutputs, battle);
    return PrepareFromSlots(command, source, checkOutputs, battle);
}

BattleFile ToBattleFile(const PreparedBattle& battle, std::string_view programVersion)
{
    BattleFile file;
    for (std::size_t seat = 0; seat < battle.programs.size() && seat < file.seats.size(); ++seat) {
        const RobotProgram& program = battle.programs[seat];
        // A program without bytes leaves its seat empty, so the battle must have been prepared
        // with needBytes for its .kvo programs to be kept. The seat index is retained: a skipped
        // second slot does not move the third.
        if (!program.image)
            continue;
        file.seats[seat] = BattleFile::Seat{battle.slotNames[seat], *program.image};
    }
    file.configuration = battle.configurationText;
    file.configurationName = battle.configurationName;
    file.maxTicks = battle.maxTicks;
    file.programVersion = std::string(programVersion);
    return file;
}

}  // namespace wyrmeld::cli
