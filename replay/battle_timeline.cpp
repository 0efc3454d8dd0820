/*
 * Makes a battle browsable in both directions. Prepare has to run first: it plays the whole battle
 * once, recording messages, robot fates and a snapshot at regular intervals. A position is a tick
 * plus steps_, the machine steps taken into an unfinished event, and SeekTo reaches one by
 * restoring an earlier snapshot and running forward again. Stepping back is therefore a replay
 * too, and the run-until methods are loops of single machine steps.
 */
#include "replay/battle_timeline.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "machine/control_parts.h"
#include "robot/tank.h"

namespace wyrmeld {
namespace {

// The last loader report of this thread, taken off standard output while the
// battle starts.
thread_local std::string loadReport;

// Each report replaces the one before, and its trailing line ends are cut so that it can close an
// error message.
void ReceiveLoadReport(std::string_view line)
{
    loadReport.assign(line);
    while (!loadReport.empty() && (loadReport.back() == '\n' || loadReport.back() == '\r'))
        loadReport.pop_back();
}

}  // namespace

// Reads the robot number from a line such as "ROBO(  12)", which gives 12, or "ROBO(-3)", which
// gives -3. The result is 0 when the start, the digits or the closing bracket is missing.
std::int32_t TraceLineRobot(std::string_view text)
{
    constexpr std::string_view kStart = "ROBO(";
    if (text.substr(0, kStart.size()) != kStart)
        return 0;
    std::size_t at = kStart.size();
    while (at < text.size() && text[at] == ' ')
        ++at;
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    std::int64_t number = 0;
    const std::size_t digits = at;
    // The bound stops after seven significant digits, so the value fits the 32-bit result; an
    // eighth digit is then found where the bracket should be, and the answer is 0.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && number < 1000000)
        number = number * 10 + (text[at++] - '0');
    if (at == digits || at >= text.size() || text[at] != ')')
        return 0;
    return static_cast<std::int32_t>(negative ? -number : number);
}

void BattleTimeline::Hooks::StartupPicture(BattleDriver& driver)
{
    // The window shows the empty arena and then the robots on it; the
    // moment's picture is the second.
    picture_.Clear();
    driver.PaintEmptyArena(picture_);
    driver.PaintRobots(picture_);
}

void BattleTimeline::Hooks::BattlePicture(BattleDriver& driver)
{
    picture_.Clear();
    driver.PaintBattle(picture_);
}

BattleTimeline::BattleTimeline(BattleFile battle) : battle_(std::move(battle)), hooks_(picture_), driver_(hooks_) {}

bool BattleTimeline::Prepare(std::string& reason)
{
    const std::vector<RobotProgram> slots = battle_.Slots();
    loadReport.clear();
    SetLoadReportReceiver(ReceiveLoadReport);
    // Reset so that preparing again starts from the same state as the first time.
    carry_ = ConfigurationCarry{};
    driver_.Start(ConfigurationSource{battle_.configurationName, &battle_.configuration, &carry_}, slots);
    // The receiver is in place only while the programs load.
    SetLoadReportReceiver(nullptr);

    outcome_ = TimelineOutcome{};
    for (std::size_t seat = 0; seat < battle_.seats.size(); ++seat) {
        if (!battle_.seats[seat])
            continue;
        const auto number = static_cast<std::int32_t>(seat + 1);
        if (driver_.GetWorld().FindRobot(number) == nullptr) {
            reason = "the program of robot " + std::to_string(number) + " ('" + battle_.seats[seat]->name +
                     "') cannot be loaded" + (loadReport.empty() ? std::string() : ": " + loadReport);
            return false;
        }
        outcome_.robots.push_back({number, battle_.seats[seat]->name, std::nullopt, 0});
    }

    snapshots_.clear();
    lines_.clear();
    // Taken before any event has run, so snapshot i holds the state after i * kSnapshotInterval
    // events; SeekTo relies on this.
    snapshots_.push_back(driver_.Snapshot());
    while (driver_.Running() != BattleTimer::None && driver_.EventsRun() < battle_.maxTicks) {
        const EventReport& report = driver_.RunNextEvent();
        if (!report.ran)
            break;
        for (const std::string& text : report.messages)
            lines_.push_back({report.tick, TraceLineRobot(text), text});
        for (const DestroyedRobot& destroyed : report.destroyed) {
            for (RobotFate& fate : outcome_.robots) {
                if (fate.number == destroyed.number) {
                    fate.destroyedAt = report.tick;
                    fate.damage = destroyed.damage;
                }
            }
        }
        if (driver_.EventsRun() % kSnapshotInterval == 0)
            snapshots_.push_back(driver_.Snapshot());
    }
    length_ = driver_.EventsRun();
    for (RobotFate& fate : outcome_.robots) {
        // Robots still in the world get their final damage; one that is gone keeps the damage
        // reported at its destruction.
        if (const Tank* robot = driver_.GetWorld().FindRobot(fate.number))
            fate.damage = robot->Damage();
    }
    outcome_.winner = driver_.Winner();
    outcome_.decided = driver_.Decided();
    outcome_.decidedAt = driver_.DecidedAt();
    outcome_.ticks = length_;
    // A timer still set here means that the loop stopped before the battle came to its own end.
    outcome_.stoppedAtLimit = driver_.Running() != BattleTimer::None;
    steps_ = 0;
    return true;
}

void BattleTimeline::SeekTo(std::int64_t tick, std::int64_t steps)
{
    tick = std::clamp<std::int64_t>(tick, 0, length_);
    // The snapshot strictly before the tick, so that at least one event runs
    // again and draws the moment's picture.
    const std::size_t index = tick == 0 ? 0 : static_cast<std::size_t>((tick - 1) / kSnapshotInterval);
    driver_.Restore(snapshots_[std::min(index, snapshots_.size() - 1)]);
    steps_ = 0;
    // No event runs for tick 0, so nothing else would remove the picture of the previous position.
    if (tick == 0)
        picture_.Clear();
    while (driver_.EventsRun() < tick) {
        if (!driver_.RunNextEvent().ran)
            break;
    }
    MachineStep step;
    // Also stops when the tick moves on, so asking for too many steps does not run on into later
    // events.
    for (std::int64_t taken = 0; taken < steps && Tick() == tick; ++taken) {
        if (!MachineStepOnce(step))
            break;
    }
}

bool BattleTimeline::StepEvent()
{
    // Inside a half-stepped event this only completes that event; the next call runs a whole one.
    if (driver_.InEvent()) {
        driver_.FinishEvent();
        steps_ = 0;
        return true;
    }
    if (Tick() >= length_)
        return false;
    driver_.RunNextEvent();
    return true;
}

bool BattleTimeline::StepBack()
{
    // Three steps into an event, this replays to two steps. With no steps taken, it goes to the
    // end of the previous tick.
    if (steps_ > 0) {
        SeekTo(Tick(), steps_ - 1);
        return true;
    }
    if (Tick() == 0)
        return false;
    SeekTo(Tick() - 1);
    return true;
}

bool BattleTimeline::MachineStepOnce(MachineStep& step)
{
    // An event in progress may still be stepped at the recorded end, but no new one is begun
    // there.
    if (!driver_.InEvent() && Tick() >= length_)
        return false;
    step = driver_.StepMachine();
    if (!step.stepped && !step.finishedEvent)
        return false;
    // Counts only within an event; finishing it starts the count again at 0.
    steps_ = driver_.InEvent() ? steps_ + 1 : 0;
    return true;
}

bool BattleTimeline::RobotPresent(std::int32_t robot) { return driver_.GetWorld().FindRobot(robot) != nullptr; }

// Other robots' steps run in between and are passed over until this robot has made one of its own.
RunStop BattleTimeline::StepRobot(std::int32_t robot)
{
    if (!RobotPresent(robot))
        return RunStop::RobotGone;
    MachineStep step;
    for (;;) {
        if (!MachineStepOnce(step))
            return RunStop::BattleOver;
        if (step.stepped && step.robot == robot)
            return RunStop::Stepped;
        if (step.finishedEvent && !RobotPresent(robot))
            return RunStop::RobotGone;
    }
}

RunStop BattleTimeline::RunToAddress(std::int32_t robot, std::span<const std::size_t> addresses)
{
    for (;;) {
        // Steps before looking, so a robot already standing on one of the addresses moves off it
        // first and a run can be resumed from a breakpoint.
        const RunStop stop = StepRobot(robot);
        if (stop != RunStop::Stepped)
            return stop;
        const auto counter = static_cast<std::size_t>(driver_.GetWorld().FindRobot(robot)->Control().Counter().value);
        if (std::find(addresses.begin(), addresses.end(), counter) != addresses.end())
            return RunStop::Breakpoint;
    }
}

RunStop BattleTimeline::RunUntilVariableChanges(std::int32_t robot, std::int32_t variable)
{
    const Tank* tank = driver_.GetWorld().FindRobot(robot);
    if (tank == nullptr)
        return RunStop::RobotGone;
    // Compared as bits, not as doubles: a NaN that stays the same would otherwise count as changed
    // at once, and a change from 0.0 to -0.0 would go unnoticed.
    const auto before = std::bit_cast<std::uint64_t>(tank->Control().Variable(variable));
    for (;;) {
        const RunStop stop = StepRobot(robot);
        if (stop != RunStop::Stepped)
            return stop;
        // Read after each of the robot's own steps; storing the same value again does not end the
        // run.
        const double now = driver_.GetWorld().FindRobot(robot)->Control().Variable(variable);
        if (std::bit_cast<std::uint64_t>(now) != before)
            return RunStop::VariableChanged;
    }
}

}  // namespace wyrmeld
