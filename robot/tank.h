#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/control_parts.h"
#include "robot/configuration.h"
#include "robot/energy.h"
#include "robot/parts.h"

namespace wyrmeld {

// One robot: a 15 by 15 body with its damage, the four energy parts, the
// energy pool they share and the machine that runs the robot's program. Of
// its base it uses only the damage, which is the body's.
class Tank : public Parts {
public:
    static constexpr double kSize = 15.0;

    // Builds default parts and configures them from the file at
    // configurationPath (a missing file leaves the defaults).
    Tank(const std::string& configurationPath, std::int32_t number);
    // The same from a configuration source (a file or text in memory, with
    // the carry of its battle).
    Tank(const ConfigurationSource& configuration, std::int32_t number);
    Tank& operator=(const Tank&) = delete;

    // An exact copy, machine included, that goes on as this robot would
    // (battle snapshots).
    std::unique_ptr<Tank> Clone() const;

    // One tick of the robot's own mechanics. The drive charges first, then
    // the cannon, then the shield, which decides who goes short when the
    // pool does.
    void Tick();
    // The shield takes its share of the hit; a tenth of the rest, truncated,
    // is added to the body's damage in percent.
    void TakeHit(EnergyStore& hit);
    // Whether TakeHit with a hit of 0 would leave the robot and the hit as
    // they are. It does unless the shield's store is below the exhausted
    // marker: the zero withdrawal from such a store exhausts it and hands
    // its negative amount on, which turns the hit positive.
    bool IgnoresEmptyHit() const { return shield_.Buffer().Amount() >= EnergyStore::kExhausted; }
    // 1 when the damage is 100 or the battery is empty or exhausted.
    int IsDestroyed() const;

    // The body's centre: the drive's position as of the last tick.
    double X() const { return body_.Centre().X(); }
    double Y() const { return body_.Centre().Y(); }
    const BoundingBox& Body() const { return body_; }
    // Body().CornerValues(), worked out with each move of the body: every
    // shell move tests the body against the shells in flight, and the body
    // stands still between the second move of one tick and the first of the
    // next.
    const BoundingBox::Corners& BodyCorners() const { return bodyCorners_; }
    std::int32_t Direction() const { return dash_.Direction(); }
    std::int32_t Speed() const { return dash_.Speed(); }
    std::int32_t Number() const { return number_; }

    BatteryParts& Battery() { return battery_; }
    const BatteryParts& Battery() const { return battery_; }
    DashParts& Dash() { return dash_; }
    const DashParts& Dash() const { return dash_; }
    ShieldParts& Shield() { return shield_; }
    const ShieldParts& Shield() const { return shield_; }
    CannonParts& Cannon() { return cannon_; }
    const CannonParts& Cannon() const { return cannon_; }
    ControlParts& Control() { return control_; }
    const ControlParts& Control() const { return control_; }
    EnergyStore& Pool() { return pool_; }
    const EnergyStore& Pool() const { return pool_; }

    // The machine's entries of the robot detail variables, the detail
    // result 10000 to the damage 10009 at number - 10000, and of the shell
    // detail variables, 10100 to the count 10107 at number - 10100. Each
    // group is reserved whole on first use and kept, so that the answers to
    // the detail and scan requests are written without a lookup. Reserving
    // creates no variable, so reserving a whole group changes nothing a
    // program or a debugger can see.
    using RobotDetailEntries = std::array<std::int32_t, 10>;
    using ShellDetailEntries = std::array<std::int32_t, 8>;
    const RobotDetailEntries& RobotDetails()
    {
        if (robotDetailEntries_[0] < 0) [[unlikely]]
            ReserveRobotDetails();
        return robotDetailEntries_;
    }
    const ShellDetailEntries& ShellDetails()
    {
        if (shellDetailEntries_[0] < 0) [[unlikely]]
            ReserveShellDetails();
        return shellDetailEntries_;
    }
    // Whether the robot detail entries follow one another in number order
    // (the entry of 10000 + i is the first entry plus i), as they do unless
    // the program used one of those variables before the group was
    // reserved: an answer can then reach them all from the first.
    bool RobotDetailsInOrder()
    {
        RobotDetails();
        return robotDetailsInOrder_;
    }
    // The same, for a caller that has called RobotDetails() already.
    bool ReservedRobotDetailsInOrder() const { return robotDetailsInOrder_; }
    // Whether the details of a found robot (or shell) have been answered
    // once: every variable of the group but the count then exists, since
    // variables are never removed, and a later answer changes only values.
    bool FoundRobotAnswered() const { return foundRobotAnswered_; }
    void NoteFoundRobotAnswered() { foundRobotAnswered_ = true; }
    bool FoundShellAnswered() const { return foundShellAnswered_; }
    void NoteFoundShellAnswered() { foundShellAnswered_ = true; }

private:
    // Only Clone copies a robot: a copy by accident would fork its machine.
    Tank(const Tank& other);

    // The body's corners with its centre at (x, y): its size is kSize
    // square from construction on, so half of it is kSize * 0.5 exactly,
    // the very value CornerValues multiplies out.
    static BoundingBox::Corners BodyCornersAt(double x, double y)
    {
        constexpr double half = kSize * 0.5;
        return BoundingBox::Corners::Of(x - half, x + half, y - half, y + half);
    }

    [[gnu::noinline]] void ReserveRobotDetails();
    [[gnu::noinline]] void ReserveShellDetails();

    std::int32_t number_ = 0;
    EnergyStore pool_;
    BoundingBox body_;
    BoundingBox::Corners bodyCorners_;
    BatteryParts battery_;
    ShieldParts shield_;
    CannonParts cannon_;
    // The machine starts on a line of its own, so that where its tables lie,
    // and what a step costs in them, does not move with the fields before it.
    alignas(64) ControlParts control_;
    DashParts dash_;
    // -1 until reserved.
    RobotDetailEntries robotDetailEntries_;
    ShellDetailEntries shellDetailEntries_;
    bool robotDetailsInOrder_ = false;
    bool foundRobotAnswered_ = false;
    bool foundShellAnswered_ = false;
};

}  // namespace wyrmeld
