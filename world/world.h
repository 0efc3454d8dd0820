#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/cursor_list.h"
#include "machine/control_parts.h"
#include "robot/configuration.h"
#include "world/display_list.h"
#include "world/shell.h"
#include "world/trace_line.h"

namespace wyrmeld {

class Tank;
struct ProgramRequest;

// A robot as it was when it left the roster.
struct DestroyedRobot {
    std::int32_t number = 0;
    std::int32_t damage = 0;
    std::int32_t battery = 0;
};

// What the shells of one robot did in the battle. No rule reads it and the
// record does not show it: it is kept for the standings of tournaments.
struct ShotTally {
    // Shells that left the cannon.
    std::int32_t shots = 0;
    // Shells that struck another robot.
    std::int32_t hits = 0;
    // The damage points its hits added to other robots. When shells of
    // several robots strike one robot in the same move, the points are
    // shared in proportion to their shells' energy, the points left over by
    // the rounding going to the owner of the most energy (the lower number
    // on a tie).
    std::int64_t damageDealt = 0;

    friend bool operator==(const ShotTally&, const ShotTally&) = default;
};

// The last request a robot's program raised and what the world answered,
// for debuggers. The answer is the value the program reads back: the
// accumulator for the value requests (100 to 140, 200 to 206), the count for
// the scans (52, 53), the detail result ("FOUND") for the detail requests
// (4, 7), 1 or 0 for a shell fired or not (50). Requests that only act (the
// settings, the turn, the trace, the unused codes) have none.
struct RequestRecord {
    static constexpr std::size_t kNameLength = 23;

    std::int32_t code = 0;  // 0: no request yet
    double argument = 0.0;
    std::int32_t line = 0;
    std::int32_t flag = 0;
    bool answered = false;
    double answer = 0.0;

    // The scan entry the detail requests name; longer names are cut (scan
    // entries are numbers, far shorter).
    std::string_view Name() const { return std::string_view(name.data(), nameLength); }
    void SetName(std::string_view text);

private:
    std::array<char, kNameLength> name{};
    std::uint8_t nameLength = 0;
};

// The arena of one battle: 500 by 500 units holding the robots, the shells in
// flight and the trace texts waiting for the window. Plain data and logic;
// it draws only into the display lists it is handed.
class World {
public:
    static constexpr double kArenaSize = 500.0;

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The robots in the battle in ascending number; entry name: the number
    // in decimal.
    CursorList<std::unique_ptr<Tank>> roster;
    // The number the next AddRobot hands out.
    std::int32_t nextNumber = 1;
    ShellList shells;
    // Trace lines of request 400, oldest first, for the window to take.
    CursorList<TraceEntry> messages;
    // The robots destroyed since the last Reset, in the order they left.
    std::vector<DestroyedRobot> destroyed;
    // Robots 1 to 4 at 0 to 3, since the last Reset; shells of other numbers
    // are not counted.
    std::array<ShotTally, 4> tallies{};
    // The last request of robots 1 to 4 at 0 to 3, since the last Reset.
    std::array<RequestRecord, 4> lastRequests{};

    // Makes this world an exact copy of other: every robot with its machine,
    // the shells, the queued texts, the cursors of every list. The copy goes
    // on exactly as other would (battle snapshots).
    void CopyFrom(const World& other);

    // Empties the world for a new battle; shell ids go on.
    void Reset();
    // Builds robot nextNumber from the configuration file and loads its
    // program file; a robot whose program does not load is left out. Either
    // way the number is used up. An empty program name is an empty selector:
    // nothing is loaded and nothing reported. Always returns 1.
    int AddRobot(const std::string& configurationPath, const std::string& programPath);
    // The same with a program image held in memory (compiled in memory, a
    // fixture, a fuzz input).
    int AddRobot(const std::string& configurationPath, std::span<const std::uint8_t> image);
    // Both forms with a configuration source: a file or text in memory, and
    // the carry of its battle.
    int AddRobot(const ConfigurationSource& configuration, const std::string& programPath);
    int AddRobot(const ConfigurationSource& configuration, std::span<const std::uint8_t> image);
    // The robot with that number, or nullptr; the roster's cursor stays
    // where it was.
    Tank* FindRobot(std::int32_t number);
    // True when fewer than two robots are left; count gets their number.
    bool IsBattleOver(int& count) const;

    // One program step for every robot in roster order, each request
    // answered at once.
    void StepPrograms();
    // StepPrograms rounds times over, by the same steps and answers in the
    // same order; the programs run in longer stretches (a battle event).
    void StepProgramRounds(int rounds);
    // The same round one robot at a time, for debuggers: the robot to step
    // first in a new round, or next in the current one (nullptr when the
    // round is over). The roster's cursor marks the robot that stepped last,
    // as in StepPrograms, so stepping each robot these give with StepProgram
    // is exactly one StepPrograms.
    Tank* FirstOfRound();
    Tank* NextOfRound();
    // One machine step of the robot, its request answered at once; the
    // request is left as the step raised it.
    void StepProgram(Tank& robot, ProgramRequest& request);
    // The last request of robot 1 to 4 (nullptr for other numbers).
    const RequestRecord* LastRequest(std::int32_t number) const;
    // Whether answering a request notes it in LastRequest (the default). A
    // run that reads no notes turns it off and saves the copying; the notes
    // then stay as they were. CopyFrom leaves the setting alone: it belongs
    // to whoever reads this world, not to the battle.
    void KeepRequestNotes(bool keep) { keepRequestNotes_ = keep; }
    // Whether request 400 queues its trace line in messages (the default).
    // A run that reads no trace lines turns it off, and the programs' traces
    // then leave no trace; CopyFrom leaves this setting alone too.
    void KeepTraceLines(bool keep) { keepTraceLines_ = keep; }
    // Every robot's own tick, and its figure in the robot list follows it.
    void UpdateRobots(DisplayList& robotList);
    // Every shell moves one step; shells that hit explode, push and damage;
    // destroyed robots explode and leave the roster.
    void UpdateShells(DisplayList& effectList);

private:
    // The tail shared by both forms of AddRobot once the robot is built.
    void PrepareRobot(Tank& robot);
    void Enter(std::unique_ptr<Tank> robot);
    // Roster lookup by entry name that leaves the cursor where it was.
    Tank* FindRobotNamed(std::string_view name);
    // Makes robotsByNumber_ from the roster as it is now.
    [[gnu::noinline]] void IndexRobots();
    // Bearing from robot to other, remembered until either moves.
    double RobotBearing(const Tank& robot, const Tank& other);
    // Answers the request. The scans and the detail requests return what
    // their answer variable holds afterwards (the count, "FOUND"), so that
    // NoteRequest need not look it up again; the others return 0.
    double HandleRequest(Tank& robot, const ProgramRequest& request);
    // HandleRequest's body, which the program rounds take in line.
    double Answer(Tank& robot, const ProgramRequest& request);
    // The places StepProgramRounds keeps runners for, and the most rounds
    // it steps at once.
    static constexpr std::size_t kMostRunners = 4;
    static constexpr int kRoundsAtOnce = 31;
    // StepProgramRounds for more rounds or a larger roster than it takes at once.
    [[gnu::noinline]] void StepManyRounds(int rounds);
    // StepProgramRounds for at most kRoundsAtOnce rounds and at most
    // kMostRunners robots.
    void StepRoundStretch(int rounds);
    // Makes runners_ from the roster as it is now, in roster order.
    [[gnu::noinline]] void MakeRunners();
    // A raised request's answer, and its note in the robot's last request.
    void AnswerRequest(Tank& robot, const ProgramRequest& request);
    // AnswerRequest with the request noted.
    void AnswerNoted(Tank& robot, const ProgramRequest& request);
    void NoteRequest(const Tank& robot, const ProgramRequest& request, std::int64_t shellIdBefore, double result);
    // The requests that do more than read or set one figure, each out of
    // line: HandleRequest then needs no registers of its own to save, so the
    // simple requests cost a few instructions and these are reached by a jump.
    [[gnu::noinline]] double AnswerShellDetails(Tank& robot, const ProgramRequest& request);
    [[gnu::noinline]] double AnswerRobotDetails(Tank& robot, std::string_view name);
    [[gnu::noinline]] void Fire(Tank& robot, double heading);
    [[gnu::noinline]] double ScanShells(Tank& robot, double range);
    [[gnu::noinline]] double ScanRobots(Tank& robot, double range);
    [[gnu::noinline]] void AnswerAboutRobot(Tank& robot, std::int32_t code, double argument);
    [[gnu::noinline]] void Trace(const Tank& robot, std::int32_t line, double value);
    // Where the figures of robots 1 to 4 stood in the robot list when last
    // found under their keys (the robot's number): a handle that still finds
    // its figure finds the one the key would, so the key is built and looked
    // up only when it does not. A node keeps its figure while it is in the
    // list, so the figure the handle found is kept too when it is a robot's
    // figure, whose shield is then set without a virtual call.
    struct KeptFigure {
        DisplayList::Handle handle;
        TankFigure* tank = nullptr;
    };
    KeptFigure* KeptRobotFigure(std::int32_t number);
    DisplayObject* FindRobotFigure(DisplayList& robotList, const Tank& robot);
    void MoveShells(DisplayList& effectList);
    void ApplyHits(DisplayList& effectList);
    void TakeHits(Tank& robot, DisplayList& effectList);
    ShotTally* TallyOf(std::int32_t number);

    // The bearing between two robots, for robots 1 to 4: its arc tangent is
    // the dearest figure of a request, and robots that stand still (or only
    // turn) are asked about again and again with the same positions. An
    // entry is keyed by the exact bits of the two differences of the
    // coordinates, all the bearing is computed from: the same doubles in give
    // the same double out, so a remembered bearing is the one a new
    // computation would give, and no entry ever has to be dropped.
    struct RememberedBearing {
        std::array<std::uint64_t, 2> difference{};
        bool hasBearing = false;
        double bearing = 0.0;
    };
    std::array<RememberedBearing, 16> bearings_{};
    // The kept figures of robots 1 to 4.
    std::array<KeptFigure, 4> robotFigures_{};
    // Robots 1 to 4 at 0 to 3 (nullptr where the roster has none), as the
    // roster held them when its count of changes was robotsIndexedAt_:
    // robots are asked about by number many times an event, and the roster
    // changes only when a robot enters or leaves. A robot's number never
    // changes, and its entry's value is replaced only through the roster's
    // own operations, which the count sees. The largest count stands for
    // none made yet.
    std::array<Tank*, 4> robotsByNumber_{};
    std::uint64_t robotsIndexedAt_ = std::numeric_limits<std::uint64_t>::max();
    // A robot of the program rounds: its machine, its place in the roster and
    // the request its machine last raised. 64 bytes, so that a runner is
    // found from its place by a shift. The request is left unset until the
    // runner's first run of an event sets it, so that places without a
    // runner cost nothing.
    struct Runner {
        union {
            ProgramRequest request;
        };
        ControlParts* control;
        Tank* robot;
        CursorList<std::unique_ptr<Tank>>::Position position;
        Runner() {}
    };
    // The runners of the roster's robots in roster order, as the roster held
    // them when its count of changes was runnersMadeAt_: the roster changes
    // only when a robot enters or leaves or the world is copied, which the
    // count sees, while the rounds run every event. A robot keeps its
    // machine and its node for as long as it is in the roster. The largest
    // count stands for none made yet.
    std::array<Runner, kMostRunners> runners_;
    std::uint32_t runnerCount_ = 0;
    std::uint64_t runnersMadeAt_ = std::numeric_limits<std::uint64_t>::max();
    bool keepRequestNotes_ = true;
    bool keepTraceLines_ = true;
};

// Distance and bearing from one arena point to another as the programs see
// them: the bearing follows the heading convention (90 = up) and lies in
// (0, 360]; its factor is 180 / 3.14, not 180 / pi.
double Distance(double fromX, double fromY, double toX, double toY);
double Bearing(double fromX, double fromY, double toX, double toY);

}  // namespace wyrmeld
