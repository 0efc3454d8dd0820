#include "world/world.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <system_error>
#include <type_traits>
#include <utility>

#include "base/integer.h"
#include "machine/control_parts.h"
#include "machine/instructions.h"
#include "math/square_root.h"
#include "math/transcendental.h"
#include "robot/tank.h"
#include "world/trace_line.h"

namespace wyrmeld {
namespace {

namespace var = arena_variable;

// Bearings convert radians with 180 / 3.14, as the programs expect.
constexpr double kBearingFactor = 57.324840764331206;

// Whether name is a number in plain decimal, as std::to_chars writes it: an
// optional minus, then digits without a leading zero (0 alone excepted), in
// the int32 range.
bool IsDecimalNumber(std::string_view name, std::int32_t& number)
{
    const std::string_view digits = !name.empty() && name.front() == '-' ? name.substr(1) : name;
    if (digits.empty() || (digits.front() == '0' && name.size() != 1))
        return false;
    const char* const end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, number);
    return error == std::errc() && stop == end;
}

// The int division of request 134 without the two undefined cases.
std::int32_t ShotsInBuffer(std::int32_t amount, std::int32_t consumption)
{
    if (consumption == 0)
        return 0;
    if (consumption == -1)
        return WrapSub(0, amount);
    return amount / consumption;
}

// Turns request 304's argument into a heading from 0 to 359.
std::int32_t NormalisedHeading(double argument)
{
    std::int32_t heading = ToInt32(argument) % 360;
    while (heading < 0)
        heading = (heading + 360) % 360;
    return heading;
}

// Hands the damage points of one move's hits to the owners of the shells, in
// proportion to their energy; what the rounding leaves goes to the owner of
// the most energy.
void ShareDamage(std::int32_t points, const std::array<std::int64_t, 4>& energyByOwner,
                 std::array<ShotTally, 4>& tallies)
{
    if (points <= 0)
        return;
    std::int64_t total = 0;
    std::size_t largest = 0;
    for (std::size_t owner = 0; owner < energyByOwner.size(); ++owner) {
        if (energyByOwner[owner] <= 0)
            continue;
        total += energyByOwner[owner];
        if (energyByOwner[owner] > energyByOwner[largest])
            largest = owner;
    }
    if (total <= 0)
        return;
    std::int64_t handed = 0;
    for (std::size_t owner = 0; owner < energyByOwner.size(); ++owner) {
        if (energyByOwner[owner] <= 0)
            continue;
        const std::int64_t share = points * energyByOwner[owner] / total;
        tallies[owner].damageDealt += share;
        handed += share;
    }
    tallies[largest].damageDealt += points - handed;
}

}  // namespace

double Distance(double fromX, double fromY, double toX, double toY)
{
    const double dx = fromX - toX;
    const double dy = fromY - toY;
    return math::SquareRoot(dx * dx + dy * dy);
}

namespace {

// The bearing from the differences of the coordinates, from - to.
double BearingOfDifference(double dx, double dy)
{
    double bearing = math::Atan2(dx, dy) * kBearingFactor + 450.0;
    if (bearing > 360.0)
        bearing -= 360.0;
    return bearing;
}

}  // namespace

double Bearing(double fromX, double fromY, double toX, double toY)
{
    return BearingOfDifference(fromX - toX, fromY - toY);
}

World::World() = default;
World::~World() = default;

void World::Reset()
{
    nextNumber = 1;
    roster.Clear();
    shells.RemoveAllInFlight();
    destroyed.clear();
    tallies = {};
    lastRequests = {};
}

ShotTally* World::TallyOf(std::int32_t number)
{
    if (number < 1 || number > static_cast<std::int32_t>(tallies.size()))
        return nullptr;
    return &tallies[static_cast<std::size_t>(number - 1)];
}

void World::PrepareRobot(Tank& robot)
{
    // The centre may travel where the whole body stays in the arena.
    const std::int32_t marginX = ToInt32(robot.Body().Width() * 0.5 + 1.0);
    const std::int32_t marginY = ToInt32(robot.Body().Height() * 0.5 + 1.0);
    robot.Control().SetVariable(var::kAreaWidth, WrapSub(500, WrapMul(2, marginX)));
    robot.Control().SetVariable(var::kAreaHeight, WrapSub(500, WrapMul(2, marginY)));
    robot.Dash().SetArea(marginX, marginY, kArenaSize - marginX, kArenaSize - marginY);
}

void World::Enter(std::unique_ptr<Tank> robot)
{
    const ShortKey name("", robot->Number());
    roster.Insert(std::move(robot), name.View());
}

int World::AddRobot(const std::string& configurationPath, const std::string& programPath)
{
    return AddRobot(ConfigurationSource{configurationPath, nullptr, nullptr}, programPath);
}

int World::AddRobot(const std::string& configurationPath, std::span<const std::uint8_t> image)
{
    return AddRobot(ConfigurationSource{configurationPath, nullptr, nullptr}, image);
}

int World::AddRobot(const ConfigurationSource& configuration, const std::string& programPath)
{
    std::unique_ptr<Tank> robot(new (std::nothrow) Tank(configuration, nextNumber));
    nextNumber = WrapAdd(nextNumber, 1);
    if (robot == nullptr)
        return 1;
    PrepareRobot(*robot);
    if (programPath.empty() || robot->Control().LoadTCL(programPath) != 1)
        return 1;
    Enter(std::move(robot));
    return 1;
}

int World::AddRobot(const ConfigurationSource& configuration, std::span<const std::uint8_t> image)
{
    std::unique_ptr<Tank> robot(new (std::nothrow) Tank(configuration, nextNumber));
    nextNumber = WrapAdd(nextNumber, 1);
    if (robot == nullptr)
        return 1;
    PrepareRobot(*robot);
    if (robot->Control().LoadImage(image) != 1)
        return 1;
    Enter(std::move(robot));
    return 1;
}

// Every roster entry is named by its robot's number in decimal, so the name
// of another form ("012", "+1", "-0") names no robot, and one of that form
// finds the same robot as its number does, without comparing texts. Neither
// search moves the cursor.
Tank* World::FindRobotNamed(std::string_view name)
{
    // Scan entries of the robots of a battle are one digit, which is the
    // number whatever the digit (IsDecimalNumber takes "0" too).
    if (name.size() == 1 && name.front() >= '0' && name.front() <= '9')
        return FindRobot(name.front() - '0');
    std::int32_t number = 0;
    if (!IsDecimalNumber(name, number))
        return nullptr;
    return FindRobot(number);
}

[[gnu::always_inline]] inline double World::RobotBearing(const Tank& robot, const Tank& other)
{
    const double dx = robot.X() - other.X();
    const double dy = robot.Y() - other.Y();
    const std::uint32_t from = static_cast<std::uint32_t>(robot.Number()) - 1u;
    const std::uint32_t to = static_cast<std::uint32_t>(other.Number()) - 1u;
    if (from >= 4u || to >= 4u)
        return BearingOfDifference(dx, dy);
    RememberedBearing& remembered = bearings_[from * 4u + to];
    const std::uint64_t dxBits = std::bit_cast<std::uint64_t>(dx);
    const std::uint64_t dyBits = std::bit_cast<std::uint64_t>(dy);
    if (remembered.difference[0] == dxBits && remembered.difference[1] == dyBits && remembered.hasBearing)
        return remembered.bearing;
    remembered.difference = {dxBits, dyBits};
    remembered.bearing = BearingOfDifference(dx, dy);
    remembered.hasBearing = true;
    return remembered.bearing;
}

Tank* World::FindRobot(std::int32_t number)
{
    const std::uint32_t index = static_cast<std::uint32_t>(number) - 1u;
    if (index < robotsByNumber_.size()) [[likely]] {
        if (robotsIndexedAt_ != roster.Changes()) [[unlikely]]
            IndexRobots();
        return robotsByNumber_[index];
    }
    std::unique_ptr<Tank>* found = roster.FindValue(
        [&](std::string_view, const std::unique_ptr<Tank>& robot) { return robot->Number() == number; });
    return found != nullptr ? found->get() : nullptr;
}

// The first robot of each number from 1 to 4 in roster order, as the walk
// of FindRobot finds it (a roster may hold two robots of one number).
void World::IndexRobots()
{
    robotsByNumber_.fill(nullptr);
    roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        const std::uint32_t index = static_cast<std::uint32_t>(robot->Number()) - 1u;
        if (index < robotsByNumber_.size() && robotsByNumber_[index] == nullptr)
            robotsByNumber_[index] = robot.get();
    });
    robotsIndexedAt_ = roster.Changes();
}

bool World::IsBattleOver(int& count) const
{
    count = static_cast<int>(roster.Size());
    return count < 2;
}

void World::StepPrograms()
{
    if (roster.First() != 1)
        return;
    ProgramRequest request;
    do {
        StepProgram(**roster.Data(), request);
    } while (roster.Next() == 1);
}

// Rounds of StepPrograms with the same effect, the programs run in longer
// stretches: each robot's machine runs ahead to its next request, since a
// step that raises none touches nothing but the robot's own machine, and no
// answer changes another robot's machine or the roster. The requests are
// answered in the order round by round stepping raises them (by round, then
// by place in the roster), each with the roster's cursor on its robot, and
// the cursor ends on the last robot, as after StepPrograms.
void World::StepProgramRounds(int rounds)
{
    if (roster.Size() > kMostRunners || rounds > kRoundsAtOnce) [[unlikely]] {
        StepManyRounds(rounds);
        return;
    }
    StepRoundStretch(rounds);
}

[[gnu::always_inline]] inline void World::StepRoundStretch(int rounds)
{
    if (rounds <= 0)
        return;
    if (runnersMadeAt_ != roster.Changes()) [[unlikely]]
        MakeRunners();
    const unsigned count = runnerCount_;
    if (count == 0)
        return;
    static_assert(sizeof(Runner) == 64);
    static_assert(std::is_trivially_destructible_v<ProgramRequest>);
    std::array<Runner, kMostRunners>& runners = runners_;
    // The order of the answers: a runner's key is the round its machine
    // stands after (from 0) times kMostRunners plus its place in the roster,
    // and a waiting request's key the key of the round that raised it (from
    // 1), so that the smallest key waiting is the next answer. The keys
    // waiting are bits of two words, the first for keys below 64: the next
    // answer is the lowest bit, and a runner that has none left in these
    // rounds has none.
    static_assert(kMostRunners == 4 && (kRoundsAtOnce + 1) * kMostRunners <= 128);
    std::uint64_t early = 0;
    std::uint64_t late = 0;
    const auto wait = [&](unsigned key) __attribute__((always_inline))
    {
        if (key < 64)
            early |= std::uint64_t{1} << key;
        else
            late |= std::uint64_t{1} << (key - 64);
    };
    // Each runner's machine runs up to its first request. A run touches
    // nothing but its machine, so the roster's cursor stays where it is
    // until the first answer moves it.
    unsigned place = 0;
    do {
        Runner& runner = runners[place];
        const int taken = runner.control->Run(rounds, runner.request);
        if (runner.request.code != 0)
            wait(place + static_cast<unsigned>(taken) * kMostRunners);
    } while (++place < count);
    const auto end = static_cast<unsigned>(rounds) * kMostRunners;
    // The answers, with the choice of noting them made once for all of them.
    const auto answerAll = [&]<bool kNoting>() __attribute__((always_inline))
    {
        while (true) {
            unsigned key = 0;
            if (early != 0) {
                key = static_cast<unsigned>(std::countr_zero(early));
                early &= early - 1;
            } else if (late != 0) {
                key = 64 + static_cast<unsigned>(std::countr_zero(late));
                late &= late - 1;
            } else {
                return;
            }
            Runner& runner = runners[key % kMostRunners];
            roster.MoveTo(runner.position);
            if constexpr (kNoting)
                AnswerNoted(*runner.robot, runner.request);
            else
                Answer(*runner.robot, runner.request);
            // After the last round the runner is done; its request is not
            // read again. Before, its machine runs on to its next request.
            if (key >= end)
                continue;
            const int taken = runner.control->Run(rounds - static_cast<int>(key / kMostRunners), runner.request);
            if (runner.request.code != 0)
                wait(key + static_cast<unsigned>(taken) * kMostRunners);
        }
    };
    if (keepRequestNotes_)
        answerAll.template operator()<true>();
    else
        answerAll.template operator()<false>();
    // The last runner's place is the roster's last node.
    roster.MoveTo(runners[count - 1].position);
}

void World::MakeRunners()
{
    runnerCount_ = 0;
    if (roster.First() == 1) {
        do {
            if (runnerCount_ == kMostRunners)
                break;
            Runner& runner = runners_[runnerCount_++];
            runner.robot = roster.Data()->get();
            runner.control = &runner.robot->Control();
            runner.position = roster.CurrentPosition();
        } while (roster.Next() == 1);
    }
    runnersMadeAt_ = roster.Changes();
}

void World::StepManyRounds(int rounds)
{
    // A battle seats four robots; a larger roster (a test can make one)
    // steps by single rounds.
    if (roster.Size() > kMostRunners) {
        for (int round = 0; round < rounds; ++round)
            StepPrograms();
        return;
    }
    // More rounds go by stretches of whole rounds, so that the order of the
    // answers fits in its 128 bits. A stretch ends after a round as single
    // rounds do, and a machine run in two parts ends as one run does, so
    // the steps and the answers are those of one stretch.
    while (rounds > kRoundsAtOnce) {
        StepRoundStretch(kRoundsAtOnce);
        rounds -= kRoundsAtOnce;
    }
    StepRoundStretch(rounds);
}

void World::StepProgram(Tank& robot, ProgramRequest& request)
{
    robot.Control().Step(request);
    // Most steps raise no request; code 0 would be answered with nothing anyway.
    if (request.code == 0)
        return;
    AnswerRequest(robot, request);
}

void World::AnswerRequest(Tank& robot, const ProgramRequest& request)
{
    if (!keepRequestNotes_) {
        HandleRequest(robot, request);
        return;
    }
    AnswerNoted(robot, request);
}

void World::AnswerNoted(Tank& robot, const ProgramRequest& request)
{
    const std::int64_t shellIdBefore = shells.NextShellId();
    const double result = HandleRequest(robot, request);
    NoteRequest(robot, request, shellIdBefore, result);
}

Tank* World::FirstOfRound() { return roster.First() == 1 ? roster.Data()->get() : nullptr; }

Tank* World::NextOfRound() { return roster.Next() == 1 ? roster.Data()->get() : nullptr; }

const RequestRecord* World::LastRequest(std::int32_t number) const
{
    if (number < 1 || number > static_cast<std::int32_t>(lastRequests.size()))
        return nullptr;
    return &lastRequests[static_cast<std::size_t>(number - 1)];
}

void RequestRecord::SetName(std::string_view text)
{
    // Only the scans' detail requests carry a name.
    if (text.empty()) {
        nameLength = 0;
        return;
    }
    nameLength = static_cast<std::uint8_t>(std::min(text.size(), kNameLength));
    std::copy_n(text.data(), nameLength, name.data());
}

// Kept in place, without allocation: it runs for every request.
void World::NoteRequest(const Tank& robot, const ProgramRequest& request, std::int64_t shellIdBefore, double result)
{
    const std::int32_t number = robot.Number();
    if (number < 1 || number > static_cast<std::int32_t>(lastRequests.size()))
        return;
    RequestRecord& record = lastRequests[static_cast<std::size_t>(number - 1)];
    record.code = request.code;
    record.argument = request.argument;
    record.line = request.line;
    record.flag = request.flag;
    record.SetName(request.name);
    const ControlParts& control = robot.Control();
    record.answered = true;
    switch (static_cast<RequestCode>(request.code)) {
    case RequestCode::ShellDetails:
    case RequestCode::RobotDetails:
    case RequestCode::ShellScan:
    case RequestCode::RobotScan:
        record.answer = result;
        return;
    case RequestCode::Fire:
        record.answer = shells.NextShellId() != shellIdBefore ? 1.0 : 0.0;
        return;
    case RequestCode::Unused132:
        record.answered = false;
        record.answer = 0.0;
        return;
    default:
        break;
    }
    const std::int32_t code = request.code;
    if ((code >= 100 && code <= 140) || (code >= 200 && code <= 206)) {
        record.answer = control.Accumulator();
        return;
    }
    record.answered = false;
    record.answer = 0.0;
}

void World::CopyFrom(const World& other)
{
    if (&other == this)
        return;
    roster.CopyFrom(other.roster, [](const std::unique_ptr<Tank>& robot) { return robot->Clone(); });
    nextNumber = other.nextNumber;
    shells.CopyFrom(other.shells);
    messages.CopyFrom(other.messages);
    destroyed = other.destroyed;
    tallies = other.tallies;
    lastRequests = other.lastRequests;
}

[[gnu::always_inline]] inline double World::Answer(Tank& robot, const ProgramRequest& request)
{
    // Nearly half of a battle's requests ask for a scanned robot's details:
    // answered before the switch's search through the codes.
    if (request.code == static_cast<std::int32_t>(RequestCode::RobotDetails)) [[likely]]
        return AnswerRobotDetails(robot, request.name);
    ControlParts& control = robot.Control();
    switch (static_cast<RequestCode>(request.code)) {
    case RequestCode::ShellDetails:
        return AnswerShellDetails(robot, request);
    case RequestCode::RobotDetails:
        return AnswerRobotDetails(robot, request.name);
    case RequestCode::Fire:
        Fire(robot, request.argument);
        break;
    case RequestCode::ShellScan:
        return ScanShells(robot, request.argument);
    case RequestCode::RobotScan:
        return ScanRobots(robot, request.argument);
    case RequestCode::BatteryLevel:
    case RequestCode::BatteryLevel2:
        control.SetVariable(var::kAccumulator, robot.Battery().Level());
        break;
    case RequestCode::ShieldPower:
        control.SetVariable(var::kAccumulator, robot.Shield().Power());
        break;
    case RequestCode::ShieldDamage:
        control.SetVariable(var::kAccumulator, robot.Shield().Damage());
        break;
    case RequestCode::ShieldBuffer:
        control.SetVariable(var::kAccumulator, robot.Shield().Buffer().Amount());
        break;
    case RequestCode::DashPower:
        control.SetVariable(var::kAccumulator, robot.Dash().Power());
        break;
    case RequestCode::DashDamage:
        control.SetVariable(var::kAccumulator, robot.Dash().Damage());
        break;
    case RequestCode::DashBuffer:
        control.SetVariable(var::kAccumulator, robot.Dash().Buffer().Amount());
        break;
    case RequestCode::CannonPower:
        control.SetVariable(var::kAccumulator, robot.Cannon().Power());
        break;
    case RequestCode::CannonDamage:
        control.SetVariable(var::kAccumulator, robot.Cannon().Damage());
        break;
    case RequestCode::CannonBuffer:
        control.SetVariable(var::kAccumulator, robot.Cannon().Buffer().Amount());
        break;
    case RequestCode::CannonShots:
        control.SetVariable(var::kAccumulator,
                            ShotsInBuffer(robot.Cannon().Buffer().Amount(), robot.Cannon().Consumption()));
        break;
    case RequestCode::OwnNumber:
        control.SetVariable(var::kAccumulator, robot.Number());
        break;
    case RequestCode::RobotX:
    case RequestCode::RobotY:
    case RequestCode::RobotSpeed:
    case RequestCode::RobotHeading:
    case RequestCode::RobotDistance:
    case RequestCode::RobotBearing:
    case RequestCode::RobotDamage:
        AnswerAboutRobot(robot, request.code, request.argument);
        break;
    case RequestCode::SetShield: {
        const std::int32_t power = ToInt32(request.argument);
        if (power < 1) {
            robot.Shield().Off();
            break;
        }
        robot.Shield().SetPower(power);
        robot.Shield().On();
        break;
    }
    case RequestCode::SetCannonPower:
        robot.Cannon().SetPower(ToInt32(request.argument));
        break;
    case RequestCode::SetDashPower:
        robot.Dash().SetPower(ToInt32(request.argument));
        break;
    case RequestCode::Turn:
        robot.Dash().TurnTo(NormalisedHeading(request.argument), DashParts::kTurnShorter);
        break;
    case RequestCode::Trace:
        Trace(robot, request.line, request.argument);
        break;
    // Raised by programs but without effect: the argument is dropped.
    case RequestCode::None:
    case RequestCode::Unused51:
    case RequestCode::Unused132:
    case RequestCode::Unused150:
    case RequestCode::Unused302:
    case RequestCode::Unused305:
    case RequestCode::Unused306:
        break;
    }
    return 0.0;
}

double World::HandleRequest(Tank& robot, const ProgramRequest& request) { return Answer(robot, request); }

// Request 4: the shell named by the current shell scan entry. The lookup
// moves the cursor of inFlight onto the shell, which decides where the next
// shell fired is inserted.
double World::AnswerShellDetails(Tank& robot, const ProgramRequest& request)
{
    ControlParts& control = robot.Control();
    if (request.flag != 1)
        return control.Variable(var::kDetailResult);
    const Tank::RobotDetailEntries& robotEntries = robot.RobotDetails();
    const std::int32_t result = robotEntries[var::kDetailResult - var::kDetailResult];
    if (request.name.empty() || shells.inFlight.Find(request.name) != 1) {
        control.SetVariableAt(result, 1.0);
        return 1.0;
    }
    const Shell& shell = **shells.inFlight.Data();
    const Tank::ShellDetailEntries& entries = robot.ShellDetails();
    // Writes the answer by store(entry, value) in the order a first answer
    // creates the variables, the result last.
    const auto answerBy = [&](auto store) {
        const auto answer = [&](std::int32_t number, double value) {
            store(entries[static_cast<std::size_t>(number - var::kShellX)], value);
        };
        answer(var::kShellX, shell.X());
        answer(var::kShellY, shell.Y());
        answer(var::kShellHeading, shell.Heading());
        answer(var::kShellSpeed, shell.Speed());
        answer(var::kShellPower, shell.Power());
        answer(var::kShellDistance, Distance(robot.X(), robot.Y(), shell.X(), shell.Y()));
        answer(var::kShellBearing, Bearing(robot.X(), robot.Y(), shell.X(), shell.Y()));
        store(result, 0.0);
    };
    // Once answered, every variable of the answer exists (none is ever
    // removed), and writing one changes only its value.
    if (robot.FoundShellAnswered()) {
        answerBy([&](std::int32_t entry, double value) { control.SetWrittenVariableAt(entry, value); });
        return 0.0;
    }
    answerBy([&](std::int32_t entry, double value) { control.SetVariableAt(entry, value); });
    robot.NoteFoundShellAnswered();
    return 0.0;
}

// Request 7: the robot named by the current robot scan entry.
double World::AnswerRobotDetails(Tank& robot, std::string_view name)
{
    ControlParts& control = robot.Control();
    const Tank::RobotDetailEntries& entries = robot.RobotDetails();
    const auto entry = [&](std::int32_t number) {
        return entries[static_cast<std::size_t>(number - var::kDetailResult)];
    };
    const Tank* other = FindRobotNamed(name);
    if (other == nullptr) {
        control.SetVariableAt(entry(var::kDetailResult), -1.0);
        return -1.0;
    }
    // Writes the answer by answer(number, value) in the order a first answer
    // creates the variables, the result last.
    const auto answerBy = [&](auto answer) {
        answer(var::kRobotX, other->X());
        answer(var::kRobotY, other->Y());
        answer(var::kRobotHeading, other->Direction());
        answer(var::kRobotSpeed, other->Speed());
        answer(var::kRobotNumber, other->Number());
        answer(var::kRobotDamage, other->Damage());
        answer(var::kRobotDistance, Distance(robot.X(), robot.Y(), other->X(), other->Y()));
        answer(var::kRobotBearing, RobotBearing(robot, *other));
        answer(var::kDetailResult, 1.0);
    };
    // Once answered, every variable of the answer exists (none is ever
    // removed), and writing one changes only its value.
    if (robot.FoundRobotAnswered()) {
        // Entries in number order are the first entry plus the offset of
        // the number: the same entries as the table of them holds.
        if (robot.ReservedRobotDetailsInOrder()) {
            const std::int32_t first = entries[0];
            answerBy([&](std::int32_t variable, double value) {
                control.SetWrittenVariableAt(first + (variable - var::kDetailResult), value);
            });
            return 1.0;
        }
        answerBy([&](std::int32_t variable, double value) { control.SetWrittenVariableAt(entry(variable), value); });
        return 1.0;
    }
    answerBy([&](std::int32_t variable, double value) { control.SetVariableAt(entry(variable), value); });
    robot.NoteFoundRobotAnswered();
    return 1.0;
}

// Request 50: a shell leaves from the drive's position when the cannon holds
// more than one shot and the shot is not empty.
void World::Fire(Tank& robot, double heading)
{
    if (robot.Cannon().IsReady() == 0)
        return;
    EnergyStore& shot = robot.Cannon().Fire();
    if (shot.Amount() <= 0)
        return;
    if (shells.Fire(robot.Dash().X(), robot.Dash().Y(), shot, ToInt32(heading), robot.Number()) != 1)
        return;
    shells.Current()->SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
    if (ShotTally* tally = TallyOf(robot.Number()))
        ++tally->shots;
}

// Request 52: the other robots' shells within the range; range 0 means all.
double World::ScanShells(Tank& robot, double range)
{
    ControlParts& control = robot.Control();
    control.ClearShellEntries();
    if (shells.inFlight.First() != 1) {
        control.SetVariableAt(robot.ShellDetails()[var::kShellCount - var::kShellX], 0.0);
        return 0.0;
    }
    std::int32_t count = 0;
    do {
        const Shell& shell = **shells.inFlight.Data();
        const bool inRange = Distance(robot.X(), robot.Y(), shell.X(), shell.Y()) <= range || range == 0.0;
        if (inRange && shell.Owner() != robot.Number()) {
            control.AddShellEntry(shells.inFlight.Name());
            count = WrapAdd(count, 1);
        }
    } while (shells.inFlight.Next() == 1);
    control.SetVariableAt(robot.ShellDetails()[var::kShellCount - var::kShellX], count);
    return count;
}

// Request 53: the other robots within the range; range 0 means all. The
// walks leave the roster's cursor alone, since StepPrograms stands on it.
double World::ScanRobots(Tank& robot, double range)
{
    ControlParts& control = robot.Control();
    // The distance has no side effect, so range 0 need not work it out.
    const auto listed = [&](const Tank& other) {
        return &other != &robot && (range == 0.0 || Distance(robot.X(), robot.Y(), other.X(), other.Y()) <= range);
    };
    // The numbers first and then the list in one go, which keeps a list
    // that holds them already; a roster larger than any battle's is listed
    // entry by entry.
    std::array<std::int32_t, 8> numbers{};
    std::size_t count = 0;
    roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& entry) {
        if (!listed(*entry))
            return;
        if (count < numbers.size())
            numbers[count] = entry->Number();
        ++count;
    });
    if (count <= numbers.size()) {
        control.SetRobotEntries(std::span<const std::int32_t>(numbers.data(), count));
    } else {
        control.ClearRobotEntries();
        roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& entry) {
            if (listed(*entry))
                control.AddRobotEntry(entry->Number());
        });
    }
    const auto found = static_cast<std::int32_t>(count);
    control.SetVariableAt(robot.RobotDetails()[var::kRobotCount - var::kDetailResult], found);
    return found;
}

// Requests 200 to 206: one value of robot n, or 0 (100 for the damage) when
// there is no robot n.
void World::AnswerAboutRobot(Tank& robot, std::int32_t code, double argument)
{
    ControlParts& control = robot.Control();
    const Tank* other = FindRobot(ToInt32(argument));
    const auto request = static_cast<RequestCode>(code);
    if (other == nullptr) {
        control.SetVariable(var::kAccumulator, request == RequestCode::RobotDamage ? 100 : 0);
        return;
    }
    switch (request) {
    case RequestCode::RobotX:
        control.SetVariable(var::kAccumulator, other->X());
        return;
    case RequestCode::RobotY:
        control.SetVariable(var::kAccumulator, other->Y());
        return;
    case RequestCode::RobotSpeed:
        control.SetVariable(var::kAccumulator, other->Speed());
        return;
    case RequestCode::RobotHeading:
        control.SetVariable(var::kAccumulator, other->Direction());
        return;
    case RequestCode::RobotDistance:
        control.SetVariable(var::kAccumulator, Distance(robot.X(), robot.Y(), other->X(), other->Y()));
        return;
    case RequestCode::RobotBearing:
        control.SetVariable(var::kAccumulator, RobotBearing(robot, *other));
        return;
    case RequestCode::RobotDamage:
        control.SetVariable(var::kAccumulator, other->Damage());
        return;
    default:
        return;
    }
}

// Request 400: the trace line, kept as raised; its text is made when read.
void World::Trace(const Tank& robot, std::int32_t line, double value)
{
    if (!keepTraceLines_)
        return;
    messages.Last();
    messages.Insert(TraceEntry{robot.Number(), line, value}, "");
}

World::KeptFigure* World::KeptRobotFigure(std::int32_t number)
{
    return number >= 1 && number <= 4 ? &robotFigures_[static_cast<std::size_t>(number - 1)] : nullptr;
}

// The robot's figure under its key, made and added when there is none; the
// cursor of the list is left on it. nullptr when it cannot be added.
DisplayObject* World::FindRobotFigure(DisplayList& robotList, const Tank& robot)
{
    const ShortKey key("", robot.Number());
    if (robotList.Find(key) == 1)
        return robotList.Current();
    auto created = std::make_unique<TankFigure>();
    DisplayObject* figure = created.get();
    if (robotList.Add(key, std::move(created)) != 1)
        return nullptr;
    figure->SetSize(robot.Body().Width(), robot.Body().Height());
    figure->SetAttribute(kTankColourAttribute, robot.Number());
    return figure;
}

void World::UpdateRobots(DisplayList& robotList)
{
    if (roster.First() != 1)
        return;
    do {
        Tank& robot = **roster.Data();
        robot.Tick();
        KeptFigure* kept = KeptRobotFigure(robot.Number());
        DisplayObject* figure = nullptr;
        TankFigure* tank = nullptr;
        if (kept != nullptr && robotList.Find(kept->handle) == 1) {
            figure = robotList.Current();
            tank = kept->tank;
        } else {
            figure = FindRobotFigure(robotList, robot);
            if (figure == nullptr)
                continue;
            tank = dynamic_cast<TankFigure*>(figure);
            if (kept != nullptr)
                *kept = {robotList.CurrentHandle(), tank};
        }
        figure->SetPosition(robot.Dash().X(), robot.Dash().Y());
        const int shield = robot.Shield().IsActive() == 1 ? robot.Shield().Power() : 0;
        if (tank != nullptr)
            tank->SetShield(shield);
        else
            figure->SetAttribute(kShieldAttribute, shield);
    } while (roster.Next() == 1);
}

void World::UpdateShells(DisplayList& effectList)
{
    MoveShells(effectList);
    ApplyHits(effectList);
}

// Every shell moves once; a shell that leaves its bounds is freed with its
// figure, and the others' figures follow them.
void World::MoveShells(DisplayList& effectList)
{
    CursorList<std::unique_ptr<Shell>>& inFlight = shells.inFlight;
    if (inFlight.First() != 1)
        return;
    for (;;) {
        Shell& shell = **inFlight.Data();
        // The figure's key, SH and the shell's name, packed when it was fired.
        const ShortKey& key = shell.FigureKey();
        // A handle that still finds the figure finds the one the key would;
        // the key is looked up on the first move and after the list was
        // copied.
        DisplayObject* figure = nullptr;
        if (effectList.Find(shell.FigureHandle()) == 1) {
            figure = effectList.Current();
        } else if (effectList.Find(key) == 1) {
            figure = effectList.Current();
            shell.SetFigureHandle(effectList.CurrentHandle());
        } else {
            auto created = std::make_unique<ShellFigure>();
            created->SetAttribute(kShellColourAttribute, shell.Owner());
            figure = created.get();
            if (effectList.Add(key, std::move(created)) == 1)
                shell.SetFigureHandle(effectList.CurrentHandle());
            else
                figure = nullptr;
        }
        shell.Move();
        if (!shell.IsInArena()) {
            effectList.Remove(key);
            if (inFlight.RemoveCurrentAndContinue() != 1)
                return;
            continue;
        }
        if (figure != nullptr)
            figure->SetPosition(shell.X(), shell.Y());
        if (inFlight.Next() != 1)
            return;
    }
}

// Each robot is tested against the shells as they stand after the move; its
// hits explode, push it and add up to one hit on its body. A robot that is
// now destroyed explodes and leaves the roster.
void World::ApplyHits(DisplayList& effectList)
{
    if (roster.First() != 1)
        return;
    for (;;) {
        Tank& robot = **roster.Data();
        // Without a hit the robot takes a hit of 0, which changes nothing
        // where the robot ignores it, and then deals no damage to share.
        if (shells.CollectHits(robot) || !robot.IgnoresEmptyHit())
            TakeHits(robot, effectList);
        if (robot.IsDestroyed() == 0) {
            if (roster.Next() != 1)
                return;
            continue;
        }
        auto boom = std::make_unique<TankBoom>();
        boom->SetPosition(robot.X(), robot.Y());
        effectList.Add(ShortKey("TankBoom", robot.Number()), std::move(boom));
        destroyed.push_back({robot.Number(), robot.Damage(), robot.Battery().Level()});
        if (roster.RemoveCurrentAndContinue() != 1)
            return;
    }
}

// The shells of the last CollectHits explode and push the robot, which takes
// their energy as one hit; the damage it does is shared among their owners.
void World::TakeHits(Tank& robot, DisplayList& effectList)
{
    EnergyStore damage(0);
    // The energy of this move's hits by owner, for the tallies.
    std::array<std::int64_t, 4> energyByOwner{};
    if (shells.hits.First() == 1) {
        do {
            const Shell& hit = **shells.hits.Data();
            auto boom = std::make_unique<ShellBoom>();
            boom->SetPosition(hit.X(), hit.Y());
            // The blast is a whole eighth of the power, as the game has always drawn it.
            boom->SetSize(hit.Power() / 8, hit.Power() / 8);  // NOLINT(bugprone-integer-division)
            // The shell's figure gives way to its explosion, drawn over the rest.
            effectList.Replace(hit.FigureKey(), std::move(boom));
            const std::int32_t push = hit.Power() / 10;
            robot.Dash().AddPush(push * hit.StepX(), push * hit.StepY());
            damage.Add(WrapMul(2, hit.Power()));
            if (ShotTally* tally = TallyOf(hit.Owner())) {
                ++tally->hits;
                energyByOwner[static_cast<std::size_t>(hit.Owner() - 1)] += 2 * static_cast<std::int64_t>(hit.Power());
            }
        } while (shells.hits.Next() == 1);
    }
    const std::int32_t damageBefore = robot.Damage();
    robot.TakeHit(damage);
    ShareDamage(robot.Damage() - damageBefore, energyByOwner, tallies);
}

}  // namespace wyrmeld
