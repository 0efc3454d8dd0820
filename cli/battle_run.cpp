#include "cli/battle_run.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "cli/commands.h"
#include "cli/data_files.h"
#include "cli/diagnostic_line.h"
#include "compiler/compiler.h"
#include "robot/tank.h"
#include "world/battle_record.h"

namespace wyrmeld::cli {
namespace {

// The program counter is a 32-bit offset: larger images cannot load.
constexpr std::uintmax_t kLargestProgram = 0x80000000u;

bool IsReadableFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    return static_cast<bool>(file);
}

// A program slot must name a readable file that fits the 32-bit program
// counter; nullopt when it does, else what is wrong with it.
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

std::optional<int> CompileSlot(std::string_view command, const std::string& source, RobotProgram& program)
{
    if (!IsReadableFile(source))
        return InputError(command, "cannot read robot source '" + source + "'");
    const std::optional<std::string> dictionary = FindDataFile(kDictionaryFileName, std::nullopt);
    if (!dictionary)
        return InputError(command, "dictionary '" + std::string(kDictionaryFileName) + "' not found, needed for '" +
                                       source + "'");
    CompileResult result = CompileSource(source, *dictionary);
    for (const Diagnostic& diagnostic : result.diagnostics)
        PrintDiagnosticLine(stderr, source, diagnostic);
    if (result.status != 1)
        return InputError(command, "cannot compile robot source '" + source + "'");
    program.image = std::move(result.program);
    return std::nullopt;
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
    if (text.empty() || error != std::errc() || last != end || value < 0)
        return std::nullopt;
    return value;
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

std::optional<int> PrepareSlot(std::string_view command, const std::string& slot, ProgramLoading loading,
                               RobotProgram& program)
{
    if (slot == "-")
        return std::nullopt;
    program.file = slot;
    if (EndsWithIgnoringCase(slot, ".dna"))
        return CompileSlot(command, slot, program);
    if (const std::optional<std::string> problem = ProgramProblem(slot))
        return InputError(command, *problem);
    if (loading == ProgramLoading::ByTheRobot)
        return std::nullopt;
    std::ifstream file(slot, std::ios::binary);
    std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return InputError(command, "cannot read robot program '" + slot + "'");
    program.image = std::move(image);
    return std::nullopt;
}

BattleOutcome FightBattle(BattleDriver& driver, const ConfigurationSource& configuration,
                          std::span<const RobotProgram> programs, std::span<const std::string> slotNames,
                          std::int64_t maxTicks, std::FILE* record)
{
    driver.Start(configuration, programs);

    BattleOutcome outcome;
    outcome.maxTicks = maxTicks;
    driver.GetWorld().roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        const std::size_t slot = static_cast<std::size_t>(robot->Number() - 1);
        RobotOutcome& entry = outcome.robots.emplace_back();
        entry.number = robot->Number();
        entry.file = slotNames[slot];
    });

    std::string line;
    while (driver.Running() != BattleTimer::None && driver.EventsRun() < maxTicks) {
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

    World& world = driver.GetWorld();
    world.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        if (RobotOutcome* outcomeOfRobot = FindOutcome(outcome.robots, robot->Number())) {
            outcomeOfRobot->damage = robot->Damage();
            outcomeOfRobot->battery = robot->Battery().Level();
        }
    });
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

}  // namespace wyrmeld::cli
