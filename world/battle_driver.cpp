/*
 * Runs a battle as a series of timer events: startup events first, then battle events, until the
 * end has lingered long enough and the timer becomes None. OnTimer and RunEvents run whole events,
 * while StepMachine splits a battle event into single program steps; both ways close the tick in
 * FinishBattleEvent. Each event leaves its result in report_, whose views point into messages_ and
 * world_.destroyed and so hold only until the next event begins. Snapshot and Restore copy the
 * state, even in the middle of an event.
 */
#include "world/battle_driver.h"

#include <memory>
#include <utility>

#include "base/integer.h"
#include "robot/tank.h"

namespace wyrmeld {
namespace {

struct StartPosition {
    double x;
    double y;
};

// Robots 1 to 4 start in the corners: top left, bottom left, top right,
// bottom right.
constexpr StartPosition kStartPositions[4] = {{20.0, 20.0}, {20.0, 480.0}, {480.0, 20.0}, {480.0, 480.0}};

// A full battery gauge stands for 60000 energy units.
constexpr double kBatteryGaugeFull = 60000.0;

// The fill as a percentage: 50 stored in a buffer of 200 gives 25. Nothing stored, or less, gives
// 0 without dividing.
int BufferGauge(const EnergyBuffer& buffer)
{
    const std::int32_t stored = buffer.Amount();
    if (stored <= 0)
        return 0;
    return ToInt32(static_cast<double>(stored) / static_cast<double>(buffer.BufferSize()) * 100.0);
}

}  // namespace

GaugeValues GaugesOf(const Tank* robot)
{
    if (robot == nullptr)
        return {};
    GaugeValues gauges;
    gauges.damage = robot->Damage();
    const std::int32_t level = robot->Battery().Level();
    // There is no upper limit here: a level of 66000 comes to about 110, so whoever draws the
    // gauge has to clamp it.
    gauges.battery = level > 0 ? ToInt32(static_cast<double>(level) * (1.0 / kBatteryGaugeFull) * 100.0) : 0;
    gauges.shield = BufferGauge(robot->Shield().Buffer());
    gauges.cannon = BufferGauge(robot->Cannon().Buffer());
    return gauges;
}

std::array<GaugeValues, 4> ReadGauges(World& world)
{
    std::array<GaugeValues, 4> gauges;
    for (int number = 1; number <= 4; ++number)
        gauges[static_cast<std::size_t>(number - 1)] = GaugesOf(world.FindRobot(number));
    return gauges;
}

// The default for a battle that is not drawn: the display lists still move on, as the purge of
// finished effects follows each picture.
void BattleHooks::BattlePicture(BattleDriver& driver) { driver.SkipBattlePicture(); }

BattleDriver::BattleDriver(BattleHooks& hooks) : hooks_(hooks) {}

void BattleDriver::Start(const std::string& configurationPath, std::span<const RobotProgram> slots)
{
    Start(ConfigurationSource{configurationPath, nullptr, nullptr}, slots);
}

// Fills four seats whatever the size of slots: with two programs, seats 3 and 4 are added with an
// empty file name, and programs after the fourth are ignored. A program's image is preferred to
// its file.
void BattleDriver::Start(const ConfigurationSource& configuration, std::span<const RobotProgram> slots)
{
    world_.Reset();
    robots_.RemoveAll();
    effects_.RemoveAll();
    for (std::size_t slot = 0; slot < 4; ++slot) {
        if (slot >= slots.size()) {
            world_.AddRobot(configuration, std::string());
            continue;
        }
        const RobotProgram& program = slots[slot];
        if (program.image)
            world_.AddRobot(configuration, *program.image);
        else
            world_.AddRobot(configuration, program.file);
    }
    for (int number = 1; number <= 4; ++number) {
        Tank* robot = world_.FindRobot(number);
        if (robot == nullptr)
            continue;
        const StartPosition& place = kStartPositions[number - 1];
        robot->Dash().SetTankX(place.x);
        robot->Dash().SetTankY(place.y);
    }
    startTicks_ = 0;
    lingerTicks_ = 0;
    winner_ = 0;
    decidedAt_ = 0;
    eventsRun_ = 0;
    report_ = {};
    messages_.clear();
    // Last, so that the TimersChanged hook finds the counters already reset.
    SetRunning(BattleTimer::Startup);
}

const EventReport& BattleDriver::OnTimer(BattleTimer timer)
{
    // An event opened by StepMachine is finished first, whichever timer was passed.
    if (inEvent_) [[unlikely]]
        return FinishEvent();
    if (!BeginEvent(timer))
        return report_;
    if (timer == BattleTimer::Startup)
        StartupEvent();
    else
        BattleEvent();
    return EndEvent();
}

// The limit is a total, not a number of further events: with eventsRun_ at 100 and a limit of 150,
// up to 50 more begin. Limit and stop are tested after an event, so one call is made even when the
// limit is already reached. An event that destroys a robot also ends the run, so the caller sees
// its report.
const EventReport& BattleDriver::RunEvents(std::int64_t limit, const std::atomic<bool>* stop)
{
    for (;;) {
        // A battle event outside a stepped one, OnTimer's commonest case, is
        // run here without OnTimer's tests of the timer.
        const EventReport& report = running_ == BattleTimer::Battle && !inEvent_ ? RunBattleEvent() : RunNextEvent();
        if (!report.ran || !report.destroyed.empty() || running_ == BattleTimer::None || eventsRun_ >= limit)
            return report;
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            return report;
    }
}

// BeginEvent and BattleEvent without the timer test: the caller must know that Battle is running
// and that no stepped event is open.
const EventReport& BattleDriver::RunBattleEvent()
{
    report_ = {};
    if (!messages_.empty())
        DropMessages();
    if (!BeginRunningEvent(BattleTimer::Battle))
        return report_;
    BattleEvent();
    return EndEvent();
}

bool BattleDriver::BeginEvent(BattleTimer timer)
{
    // The report is emptied before messages_, since its view may still point there.
    report_ = {};
    if (!messages_.empty())
        DropMessages();
    if (timer == BattleTimer::None || timer != running_)
        return false;
    return BeginRunningEvent(timer);
}

bool BattleDriver::BeginRunningEvent(BattleTimer timer)
{
    report_.kind = timer;
    // Marks where this event's entries will start: with 1 robot destroyed before and 2 after,
    // EndEvent reports the entry at index 1.
    destroyedBefore_ = world_.destroyed.size();
    if (!EndCheck())
        return false;
    // Counted only once the end check has let the event through, so the first event has tick 1 and
    // a refused one has no tick.
    ++eventsRun_;
    report_.ran = true;
    report_.tick = eventsRun_;
    hooks_.RefreshGauges(*this);
    return true;
}

// The report's views are empty since BeginEvent; most events have nothing
// to put in them.
const EventReport& BattleDriver::EndEvent()
{
    // The views are taken only now, since either list may move its storage as it grows during the
    // event.
    if (!messages_.empty())
        report_.messages = messages_;
    // The end against the first new place: no division by the entry's size.
    if (world_.destroyed.data() + destroyedBefore_ != std::to_address(world_.destroyed.end()))
        report_.destroyed = std::span<const DestroyedRobot>(world_.destroyed).subspan(destroyedBefore_);
    return report_;
}

// Each call runs one program step of one robot, or, when no steps are left, the rest of the tick.
// Outside Battle it runs a whole event instead. If no event can begin, neither stepped nor
// finishedEvent is set.
MachineStep BattleDriver::StepMachine()
{
    MachineStep step;
    if (!inEvent_) {
        if (running_ != BattleTimer::Battle) {
            step.finishedEvent = OnTimer(running_).ran;
            return step;
        }
        if (!BeginEvent(running_))
            return step;
        inEvent_ = true;
        round_ = 0;
        pending_ = false;
    }
    // A round that is over gives way to the next one that has a robot.
    while (!pending_ && round_ < kProgramStepsPerBattleEvent) {
        ++round_;
        pending_ = world_.FirstOfRound() != nullptr;
    }
    if (!pending_) {
        inEvent_ = false;
        round_ = 0;
        FinishBattleEvent();
        EndEvent();
        step.finishedEvent = true;
        return step;
    }
    // The robot under the roster's cursor, which FirstOfRound or NextOfRound has placed.
    Tank& robot = **world_.roster.Data();
    step.stepped = true;
    step.robot = robot.Number();
    // Read before the step, which may move the counter, so it is the address the step starts from.
    step.address = robot.Control().Counter().value;
    step.round = round_;
    world_.StepProgram(robot, step.request);
    // As in StepPrograms, the cursor moves on right after the step.
    pending_ = world_.NextOfRound() != nullptr;
    return step;
}

// Steps the robots left in the current round, or a whole new round if none are. The tick is closed
// by a further call, which is the one that returns true.
bool BattleDriver::StepRound()
{
    MachineStep step = StepMachine();
    while (step.stepped && pending_)
        step = StepMachine();
    return step.finishedEvent;
}

const EventReport& BattleDriver::FinishEvent()
{
    if (!inEvent_)
        return RunNextEvent();
    // This ends because inEvent_ is set: the rounds are limited, and after the last one
    // StepMachine closes the event.
    while (!StepMachine().finishedEvent) {
    }
    return report_;
}

// Foretells the robot StepMachine would step, without moving the roster's cursor. Null when no
// event is open or when only the rest of the tick remains.
const Tank* BattleDriver::NextToStep() const
{
    if (!inEvent_)
        return nullptr;
    if (pending_)
        return world_.roster.Data()->get();
    if (round_ == kProgramStepsPerBattleEvent)
        return nullptr;
    // The next round starts with the first robot of the roster.
    const Tank* first = nullptr;
    world_.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        if (first == nullptr)
            first = robot.get();
    });
    return first;
}

// True lets the event go ahead, which includes the lingering events after the battle is decided.
bool BattleDriver::EndCheck()
{
    int count = 0;
    report_.over = world_.IsBattleOver(count);
    if (!report_.over)
        return true;
    return LingerCheck(count);
}

bool BattleDriver::LingerCheck(int count)
{
    if (lingerTicks_ == 0) {
        // The deciding event is not counted yet, hence the 1: after 99 events, the battle is
        // decided at 100.
        decidedAt_ = eventsRun_ + 1;
        winner_ = 0;
        // Only a count of 1 gives a winner, the first number still found. Otherwise winner_ stays
        // 0 and OnWinner is not called.
        for (int number = 1; count == 1 && number <= 4 && winner_ == 0; ++number) {
            if (world_.FindRobot(number) != nullptr)
                winner_ = number;
        }
        if (winner_ != 0)
            hooks_.OnWinner(winner_);
    }
    ++lingerTicks_;
    report_.linger = lingerTicks_;
    // kLingerEvents events still run after the decision; the check after them stops the timer, and
    // that event does not run.
    if (lingerTicks_ <= kLingerEvents)
        return true;
    lingerTicks_ = 0;
    SetRunning(BattleTimer::None);
    return false;
}

// The robots charge at their places; the programs do not run yet.
void BattleDriver::StartupEvent()
{
    for (int update = 0; update < kRobotUpdatesPerStartupEvent; ++update)
        world_.UpdateRobots(robots_);
    hooks_.StartupPicture(*this);
    ++startTicks_;
    if (startTicks_ < kStartupEvents)
        return;
    startTicks_ = 0;
    // Takes effect with the next event; this one was still a startup event.
    SetRunning(BattleTimer::Battle);
}

// The battle tick, its phases in their fixed order.
void BattleDriver::BattleEvent()
{
    // All program rounds come before the messages are taken, so lines traced in this tick are in
    // its own report.
    world_.StepProgramRounds(kProgramStepsPerBattleEvent);
    FinishBattleEvent();
}

void BattleDriver::FinishBattleEvent()
{
    if (!world_.messages.IsEmpty())
        TakeMessages();
    // Shells move twice a tick, before and after the robots: a shell makes
    // two steps for each step of a robot, and its hits are tested against the
    // robots both where they stood and where they arrive.
    world_.UpdateShells(effects_);
    world_.UpdateRobots(robots_);
    world_.UpdateShells(effects_);
    hooks_.BattlePicture(*this);
    // Purged after the picture, so effects stay in the list until it has been made.
    effects_.PurgeFinished();
}

void BattleDriver::DropMessages() { messages_.clear(); }

void BattleDriver::TakeMessages()
{
    CursorList<TraceEntry>& queue = world_.messages;
    TraceText buffer;
    while (queue.First() == 1) {
        // A line whose text cannot be made is not a message.
        const std::string_view text = keepMessages_ ? queue.Data()->Format(buffer) : std::string_view();
        // The entry is removed before text is used, so text has to lie in buffer and not in the
        // entry. With keepMessages_ off the queue is still emptied, but nothing is kept.
        queue.RemoveCurrent();
        if (text.empty())
            continue;
        messages_.emplace_back(text);
        hooks_.Message(messages_.back());
    }
}

// Later drawing covers earlier: the arena is cleared first, and effects lie over the robots.
void BattleDriver::PaintBattle(DrawingContext& context)
{
    robots_.ClearArena(context);
    robots_.DrawAll(context);
    effects_.DrawAll(context);
}

void BattleDriver::SkipBattlePicture()
{
    robots_.AdvanceAll();
    effects_.AdvanceAll();
}

void BattleDriver::SetRunning(BattleTimer timer)
{
    // running_ is set first, so the hook already finds the new timer in the driver.
    running_ = timer;
    hooks_.TimersChanged(timer);
}

struct BattleSnapshot::State {
    World world;
    DisplayList robots;
    DisplayList effects;
    BattleTimer running = BattleTimer::None;
    int startTicks = 0;
    int lingerTicks = 0;
    int winner = 0;
    std::int64_t decidedAt = 0;
    std::int64_t eventsRun = 0;
    // The last report without its views, which are made again over the
    // restoring driver's own lists.
    EventReport report;
    std::size_t reportDestroyedStart = 0;
    std::size_t reportDestroyedCount = 0;
    std::vector<std::string> messages;
    std::size_t destroyedBefore = 0;
    bool inEvent = false;
    int round = 0;
    bool pending = false;
};

// Defined here, below State, because destroying the owned State needs its full definition.
BattleSnapshot::BattleSnapshot() = default;
BattleSnapshot::~BattleSnapshot() = default;
BattleSnapshot::BattleSnapshot(BattleSnapshot&&) noexcept = default;
BattleSnapshot& BattleSnapshot::operator=(BattleSnapshot&&) noexcept = default;

std::int64_t BattleSnapshot::EventsRun() const { return state_ != nullptr ? state_->eventsRun : 0; }

BattleSnapshot BattleDriver::Snapshot() const
{
    BattleSnapshot snapshot;
    snapshot.state_ = std::make_unique<BattleSnapshot::State>();
    BattleSnapshot::State& state = *snapshot.state_;
    state.world.CopyFrom(world_);
    state.robots.CopyFrom(robots_);
    state.effects.CopyFrom(effects_);
    state.running = running_;
    state.startTicks = startTicks_;
    state.lingerTicks = lingerTicks_;
    state.winner = winner_;
    state.decidedAt = decidedAt_;
    state.eventsRun = eventsRun_;
    state.report = report_;
    state.reportDestroyedCount = report_.destroyed.size();
    // These views point into this driver's lists and would dangle in a snapshot that outlives it.
    state.report.messages = {};
    state.report.destroyed = {};
    // The view is kept as a position: entries 2 and 3 become start 2 and count 2. An empty view
    // may have no pointer into the list, so it is not subtracted.
    state.reportDestroyedStart =
        report_.destroyed.empty() ? 0 : static_cast<std::size_t>(report_.destroyed.data() - world_.destroyed.data());
    state.messages = messages_;
    state.destroyedBefore = destroyedBefore_;
    state.inEvent = inEvent_;
    state.round = round_;
    state.pending = pending_;
    return snapshot;
}

// An invalid snapshot leaves the driver as it is. The snapshot is only read, so it can be restored
// again; hooks_ and keepMessages_ stay this driver's own.
void BattleDriver::Restore(const BattleSnapshot& snapshot)
{
    if (!snapshot.IsValid())
        return;
    const BattleSnapshot::State& state = *snapshot.state_;
    world_.CopyFrom(state.world);
    robots_.CopyFrom(state.robots);
    effects_.CopyFrom(state.effects);
    // Set directly and not through SetRunning, so TimersChanged is not called; a caller that
    // depends on the timer has to look for itself.
    running_ = state.running;
    startTicks_ = state.startTicks;
    lingerTicks_ = state.lingerTicks;
    winner_ = state.winner;
    decidedAt_ = state.decidedAt;
    eventsRun_ = state.eventsRun;
    messages_ = state.messages;
    report_ = state.report;
    // Only after world_ and messages_ are copied, as the copying may replace the storage these
    // views point into.
    report_.messages = messages_;
    report_.destroyed = std::span<const DestroyedRobot>(world_.destroyed)
                            .subspan(state.reportDestroyedStart, state.reportDestroyedCount);
    destroyedBefore_ = state.destroyedBefore;
    inEvent_ = state.inEvent;
    round_ = state.round;
    pending_ = state.pending;
}

}  // namespace wyrmeld
