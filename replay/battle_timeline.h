#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "replay/recorded_picture.h"
#include "robot/configuration.h"
#include "world/battle_driver.h"
#include "world/battle_file.h"

namespace wyrmeld {

// One trace line of the battle and where it came from.
struct TimelineLine {
    std::int64_t tick = 0;
    std::int32_t robot = 0;
    std::string text;
};

// How one robot of the battle ended.
struct RobotFate {
    std::int32_t number = 0;
    std::string name;
    std::optional<std::int64_t> destroyedAt;
    std::int32_t damage = 0;
};

struct TimelineOutcome {
    int winner = 0;
    bool decided = false;
    std::int64_t decidedAt = 0;
    std::int64_t ticks = 0;
    // The battle stopped at the tick limit, undecided or lingering.
    bool stoppedAtLimit = false;
    std::vector<RobotFate> robots;
};

// Why a run of machine steps stopped.
enum class RunStop {
    Stepped,          // the one step asked for was taken
    Breakpoint,       // the robot's next instruction lies on a breakpoint
    VariableChanged,  // the watched variable holds another value
    RobotGone,        // the robot left the battle (or never was in it)
    BattleOver,       // nothing is left to run
};

// A battle watched with time travel. Prepare runs it once from start to end,
// keeping its length, its trace lines, its outcome and a snapshot of the
// whole battle every kSnapshotInterval events; any moment is then rebuilt by
// restoring the snapshot before it and running the events after it again,
// which gives the battle exactly as it was, the battle being deterministic.
//
// A moment is an event count (the tick) and, while an event is stepped into,
// the number of machine steps taken in it. The picture of the moment is the
// one drawn by the last event that ran.
class BattleTimeline {
public:
    static constexpr std::int64_t kSnapshotInterval = 250;

    explicit BattleTimeline(BattleFile battle);
    BattleTimeline(const BattleTimeline&) = delete;
    BattleTimeline& operator=(const BattleTimeline&) = delete;

    // Runs the whole battle. False, with the loader's reason, when a seat's
    // program cannot be loaded: the battle would be another one.
    bool Prepare(std::string& reason);

    const BattleFile& Battle() const { return battle_; }
    // The events of the whole battle.
    std::int64_t Length() const { return length_; }
    const std::vector<TimelineLine>& Lines() const { return lines_; }
    const TimelineOutcome& Outcome() const { return outcome_; }

    // The events finished (an open event is counted by the driver from its
    // first step, not here).
    std::int64_t Tick() const { return driver_.InEvent() ? driver_.EventsRun() - 1 : driver_.EventsRun(); }
    // Machine steps taken in the open event (0 between events).
    std::int64_t StepsIntoEvent() const { return steps_; }
    bool AtEnd() const { return !driver_.InEvent() && Tick() >= length_; }

    // Rebuilds the battle after tick events (clamped to the battle), then
    // steps machine steps into the next event.
    void SeekTo(std::int64_t tick, std::int64_t steps = 0);
    // One event forward: finishes an open event, else runs the next one.
    // False at the end.
    bool StepEvent();
    // One step back in time: a machine step back inside an event, else one
    // event back. False at the start.
    bool StepBack();
    // Machine steps until the robot has taken one.
    RunStop StepRobot(std::int32_t robot);
    // Machine steps of the robot until its next instruction is at one of the
    // addresses (checked after each of its steps, so a run that starts on a
    // breakpoint leaves it first).
    RunStop RunToAddress(std::int32_t robot, std::span<const std::size_t> addresses);
    // Machine steps of the robot until the variable holds another value
    // (compared bit for bit, so a NaN that stays NaN is no change).
    RunStop RunUntilVariableChanges(std::int32_t robot, std::int32_t variable);

    // The picture of the moment; empty before the first event.
    const RecordedPicture& Picture() const { return picture_; }
    // The program phase's place: the round of the open event (0 between
    // events) and the robot that steps next.
    int Round() const { return driver_.Round(); }

    BattleDriver& Driver() { return driver_; }
    const BattleDriver& Driver() const { return driver_; }
    World& GetWorld() { return driver_.GetWorld(); }

private:
    class Hooks final : public BattleHooks {
    public:
        explicit Hooks(RecordedPicture& picture) : picture_(picture) {}
        void StartupPicture(BattleDriver& driver) override;
        void BattlePicture(BattleDriver& driver) override;

    private:
        RecordedPicture& picture_;
    };

    // One machine step of the battle, with the moment kept up to date. False
    // when nothing was left to run.
    bool MachineStepOnce(MachineStep& step);
    bool RobotPresent(std::int32_t robot);

    BattleFile battle_;
    RecordedPicture picture_;
    Hooks hooks_;
    BattleDriver driver_;
    ConfigurationCarry carry_;
    std::int64_t length_ = 0;
    std::int64_t steps_ = 0;
    std::vector<TimelineLine> lines_;
    TimelineOutcome outcome_;
    // Snapshot i holds the battle after i * kSnapshotInterval events.
    std::vector<BattleSnapshot> snapshots_;
};

// The robot number of a trace line ("ROBO( 3)  LINE(...": 3); 0 for a text
// of another form.
std::int32_t TraceLineRobot(std::string_view text);

}  // namespace wyrmeld
