#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/control_parts.h"
#include "world/display_list.h"
#include "world/drawing_context.h"
#include "world/world.h"

namespace wyrmeld {

class Tank;
class BattleDriver;

// Which of the two timers runs: the start-up timer (500 ms), the battle
// timer (100 ms), or none (idle, or the battle has finished).
enum class BattleTimer { None, Startup, Battle };

// The program of one selector: a file name, or an image compiled in memory.
// An empty name without an image is an empty selector, which still uses up
// its robot number.
struct RobotProgram {
    std::string file;
    std::optional<std::vector<std::uint8_t>> image;
};

// The four gauges of one robot, as percentages of their bars.
struct GaugeValues {
    int damage = 100;  // 100 for an absent robot: a full red bar
    int battery = 0;
    int shield = 0;
    int cannon = 0;

    friend bool operator==(const GaugeValues&, const GaugeValues&) = default;
};

// The gauges of a robot, or of an absent one (nullptr).
GaugeValues GaugesOf(const Tank* robot);
// The gauges of robots 1 to 4, as FindRobot sees them.
std::array<GaugeValues, 4> ReadGauges(World& world);

// What one timer event did, for the battle record and the window.
struct EventReport {
    // False for an event that did nothing: the stopping event after the
    // battle, or an event of a timer that does not run.
    bool ran = false;
    // The event's number, from 1 for the first start-up event; counts only
    // events that ran.
    std::int64_t tick = 0;
    BattleTimer kind = BattleTimer::None;
    // What the end check found, and the linger count after it.
    bool over = false;
    int linger = 0;
    // The trace texts queued in this event, oldest first.
    std::span<const std::string> messages;
    // The robots that left the roster in this event, in order.
    std::span<const DestroyedRobot> destroyed;
};

// Window-only work of an event, called by the driver at its place in the
// event. The defaults do nothing, except that the battle picture is skipped
// (SkipBattlePicture), so explosions play out and are dropped exactly as on
// screen.
class BattleHooks {
public:
    virtual ~BattleHooks() = default;

    // The first event that finds the battle over with one robot left.
    virtual void OnWinner(int /*number*/) {}
    // Every event that runs, before its world operations (ReadGauges).
    virtual void RefreshGauges(BattleDriver& /*driver*/) {}
    // A start-up event, after its robot updates. The window clears the arena
    // (PaintEmptyArena), waits 500 ms, draws the robots (PaintRobots) and
    // waits 500 ms more; nothing in the world changes meanwhile, so the
    // waits may run after this returns as long as no other event of this
    // battle runs before they end.
    virtual void StartupPicture(BattleDriver& /*driver*/) {}
    // A battle event, after its world operations: PaintBattle, or
    // SkipBattlePicture when nothing is shown. It must draw before it
    // returns: the driver then drops the finished explosions.
    virtual void BattlePicture(BattleDriver& driver);
    // One trace line for the message list, oldest first.
    virtual void Message(std::string_view /*text*/) {}
    // The running timer changed (Start, the hand-over to the battle timer,
    // the stop after the battle).
    virtual void TimersChanged(BattleTimer /*running*/) {}
};

// One machine step taken by BattleDriver::StepMachine.
struct MachineStep {
    // False when no robot stepped: the call finished an event whose rounds
    // were all stepped, ran a start-up event whole, or found nothing to run.
    bool stepped = false;
    std::int32_t robot = 0;    // the number of the robot that stepped
    std::int32_t address = 0;  // its program counter before the step
    int round = 0;             // 1 to 30: the round of the program phase
    // What the step raised, answered by then (code 0: nothing). The name
    // views the robot's scan list and is valid until the next step.
    ProgramRequest request;
    // True when this call finished an event: LastEvent() tells what it did.
    bool finishedEvent = false;
};

class BattleSnapshot;

// The sequence of one timer event, headless: the window and the
// command-line tool drive battles through it. It owns the world and the two
// display lists (robots and effects) for its whole life.
class BattleDriver {
public:
    static constexpr int kStartupEvents = 4;
    static constexpr int kRobotUpdatesPerStartupEvent = 10;
    static constexpr int kProgramStepsPerBattleEvent = 30;
    static constexpr int kLingerEvents = 50;

    explicit BattleDriver(BattleHooks& hooks);
    BattleDriver(const BattleDriver&) = delete;
    BattleDriver& operator=(const BattleDriver&) = delete;

    // A new battle: resets the world and both display lists, adds one robot
    // per slot (robot n is slot n; missing slots count as empty), places the
    // robots in their corners, clears the counters and starts the start-up
    // timer. Slots after the fourth are ignored.
    void Start(const std::string& configurationPath, std::span<const RobotProgram> slots);
    // The same with a configuration source: a file or text in memory, and
    // the carry the robots of this battle read it with.
    void Start(const ConfigurationSource& configuration, std::span<const RobotProgram> slots);
    // One event of the given timer; an event of a timer that does not run
    // does nothing (ran is false).
    const EventReport& OnTimer(BattleTimer timer);
    // One event of the timer that runs.
    const EventReport& RunNextEvent() { return OnTimer(running_); }
    // The next event, and after it more, each as RunNextEvent runs it, until
    // one does not run or destroys a robot, the battle stops, EventsRun()
    // reaches limit, or stop is set before the next: for a caller that reads
    // only those events' reports. The report of the last event.
    const EventReport& RunEvents(std::int64_t limit, const std::atomic<bool>* stop);

    // A battle event taken apart, for debuggers: the same event as OnTimer,
    // its program phase (30 rounds, each robot one machine step per round in
    // roster order) run one step or one round at a time. The first step of
    // an event does what precedes the phase (the end check, the gauges); the
    // call after the last step of the 30th round does what follows it
    // (messages, shells, robots, picture), so stepping through an event
    // gives the same battle and the same report as running it whole. While
    // an event is open, OnTimer and RunNextEvent finish it. In a start-up
    // event there is nothing to step: the call runs it whole.
    MachineStep StepMachine();
    // Steps the rest of the open round, or the whole next round; after the
    // last round, finishes the event. True when it finished an event (or ran
    // a start-up event): LastEvent() tells what it did.
    bool StepRound();
    // Finishes the open event, or runs the next event whole.
    [[gnu::noinline]] const EventReport& FinishEvent();
    // True while an event is open: stepped into but not finished.
    bool InEvent() const { return inEvent_; }
    // The round of the open event that stepped last (0 before its first).
    int Round() const { return round_; }
    // The robot the next StepMachine steps while an event is open; nullptr
    // when the next call finishes the event.
    const Tank* NextToStep() const;

    // The whole battle at this moment (world, robots with their machines,
    // shells, figures, counters, an open event's place) and its restore: a
    // driver restored from a snapshot goes on exactly as the driver it was
    // taken from, in any driver. The hooks are not part of it and are not
    // called by Restore. The configuration is read only by Start, so its
    // reader has nothing to keep.
    BattleSnapshot Snapshot() const;
    void Restore(const BattleSnapshot& snapshot);

    // Whether the events make the text of the trace lines for the report's
    // messages and the Message hook (the default). A run that reads neither
    // turns it off and saves the formatting; the lines are dropped, and so
    // the world is told not to queue them at all.
    void KeepMessages(bool keep)
    {
        keepMessages_ = keep;
        world_.KeepTraceLines(keep);
    }
    // Whether the world notes every answered request for LastRequest (the
    // default), which only debuggers read; see World::KeepRequestNotes.
    void KeepRequestNotes(bool keep) { world_.KeepRequestNotes(keep); }

    BattleTimer Running() const { return running_; }
    int StartTicks() const { return startTicks_; }
    int LingerTicks() const { return lingerTicks_; }
    // Fixed by the first event that finds the battle over.
    bool Decided() const { return decidedAt_ != 0; }
    std::int64_t DecidedAt() const { return decidedAt_; }
    // The winner's number, 0 for none.
    int Winner() const { return winner_; }
    std::int64_t EventsRun() const { return eventsRun_; }
    const EventReport& LastEvent() const { return report_; }

    World& GetWorld() { return world_; }
    const World& GetWorld() const { return world_; }
    DisplayList& Robots() { return robots_; }
    DisplayList& Effects() { return effects_; }

    // The arena pictures, each into the context of the moment.
    void PaintEmptyArena(DrawingContext& context) { robots_.ClearArena(context); }
    void PaintRobots(DrawingContext& context) { robots_.DrawAll(context); }
    void PaintEffects(DrawingContext& context) { effects_.DrawAll(context); }
    // A battle event's picture: empty arena, robots, then effects over them.
    void PaintBattle(DrawingContext& context);
    // What PaintBattle does to the figures, for a picture nobody sees: the
    // explosions step on as they would on screen and nothing is painted.
    void SkipBattlePicture();

private:
    friend class BattleSnapshot;

    // The start of every event that runs: false when it does not run.
    bool BeginEvent(BattleTimer timer);
    // Its part after the report's reset, for the running timer.
    bool BeginRunningEvent(BattleTimer timer);
    // OnTimer(BattleTimer::Battle) while the battle timer runs and no event
    // is open.
    const EventReport& RunBattleEvent();
    const EventReport& EndEvent();
    // True when the event goes on after the end check.
    bool EndCheck();
    // The end check of a battle found over, with count robots left: once
    // per battle and then for the linger events.
    [[gnu::noinline]] bool LingerCheck(int count);
    // Four times a battle: kept out of the event's own path.
    [[gnu::noinline]] void StartupEvent();
    void BattleEvent();
    // What a battle event does after its program phase.
    void FinishBattleEvent();
    // Called only when the world queued trace lines, and when the last
    // event handed some over.
    [[gnu::noinline]] void TakeMessages();
    [[gnu::noinline]] void DropMessages();
    void SetRunning(BattleTimer timer);

    BattleHooks& hooks_;
    World world_;
    DisplayList robots_;
    DisplayList effects_;
    BattleTimer running_ = BattleTimer::None;
    int startTicks_ = 0;
    int lingerTicks_ = 0;
    int winner_ = 0;
    std::int64_t decidedAt_ = 0;
    std::int64_t eventsRun_ = 0;
    EventReport report_;
    std::vector<std::string> messages_;
    bool keepMessages_ = true;
    // Where the destroyed robots of the current event begin.
    std::size_t destroyedBefore_ = 0;
    // An event being stepped: its round, and whether the robot at the
    // roster's cursor is still to step in that round.
    bool inEvent_ = false;
    int round_ = 0;
    bool pending_ = false;
};

// A copy of a whole battle, made by BattleDriver::Snapshot. It holds its own
// world, so it stays valid whatever the driver does next.
class BattleSnapshot {
public:
    BattleSnapshot();
    ~BattleSnapshot();
    BattleSnapshot(BattleSnapshot&&) noexcept;
    BattleSnapshot& operator=(BattleSnapshot&&) noexcept;

    // False for a snapshot made by the default constructor.
    bool IsValid() const { return state_ != nullptr; }
    // The events the battle had run when the snapshot was taken.
    std::int64_t EventsRun() const;

private:
    friend class BattleDriver;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace wyrmeld
