#include "world/battle_driver.h"

#include <utility>

#include "machine/integer.h"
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

void BattleHooks::BattlePicture(BattleDriver& driver)
{
    NullDrawingContext context;
    driver.PaintBattle(context);
}

BattleDriver::BattleDriver(BattleHooks& hooks) : hooks_(hooks) {}

void BattleDriver::Start(const std::string& configurationPath, std::span<const RobotProgram> slots)
{
    Start(ConfigurationSource{configurationPath, nullptr, nullptr}, slots);
}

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
    SetRunning(BattleTimer::Startup);
}

const EventReport& BattleDriver::OnTimer(BattleTimer timer)
{
    report_ = {};
    messages_.clear();
    if (timer == BattleTimer::None || timer != running_)
        return report_;
    report_.kind = timer;
    const std::size_t destroyedBefore = world_.destroyed.size();
    if (!EndCheck())
        return report_;
    ++eventsRun_;
    report_.ran = true;
    report_.tick = eventsRun_;
    hooks_.RefreshGauges(*this);
    if (timer == BattleTimer::Startup)
        StartupEvent();
    else
        BattleEvent();
    report_.messages = messages_;
    report_.destroyed = std::span<const DestroyedRobot>(world_.destroyed).subspan(destroyedBefore);
    return report_;
}

bool BattleDriver::EndCheck()
{
    int count = 0;
    report_.over = world_.IsBattleOver(count);
    if (!report_.over)
        return true;
    if (lingerTicks_ == 0) {
        decidedAt_ = eventsRun_ + 1;
        winner_ = 0;
        for (int number = 1; count == 1 && number <= 4 && winner_ == 0; ++number) {
            if (world_.FindRobot(number) != nullptr)
                winner_ = number;
        }
        if (winner_ != 0)
            hooks_.OnWinner(winner_);
    }
    ++lingerTicks_;
    report_.linger = lingerTicks_;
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
    SetRunning(BattleTimer::Battle);
}

// The battle tick, its phases in their fixed order.
void BattleDriver::BattleEvent()
{
    for (int pass = 0; pass < kProgramStepsPerBattleEvent; ++pass)
        world_.StepPrograms();
    TakeMessages();
    world_.UpdateShells(effects_);
    world_.UpdateRobots(robots_);
    world_.UpdateShells(effects_);
    hooks_.BattlePicture(*this);
    effects_.PurgeFinished();
}

void BattleDriver::TakeMessages()
{
    CursorList<std::string>& queue = world_.messages;
    while (queue.First() == 1) {
        messages_.push_back(std::move(*queue.Data()));
        queue.RemoveCurrent();
        hooks_.Message(messages_.back());
    }
}

void BattleDriver::PaintBattle(DrawingContext& context)
{
    robots_.ClearArena(context);
    robots_.DrawAll(context);
    effects_.DrawAll(context);
}

void BattleDriver::SetRunning(BattleTimer timer)
{
    running_ = timer;
    hooks_.TimersChanged(timer);
}

}  // namespace wyrmeld
