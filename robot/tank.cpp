/*
 * Builds, copies, ticks and damages one robot. In a tick the battery fills the shared pool, the
 * drive, cannon and shield charge from it in that order, and the body follows the drive. A hit is
 * lowered by the shield before it becomes body damage. The detail entries are numbers handed out
 * by the robot's own machine, so a copy takes both.
 */
#include "robot/tank.h"

#include "base/integer.h"

namespace wyrmeld {

Tank::Tank(const std::string& configurationPath, std::int32_t number)
    : Tank(ConfigurationSource{configurationPath, nullptr, nullptr}, number)
{}

Tank::Tank(const ConfigurationSource& configuration, std::int32_t number)
{
    robotDetailEntries_.fill(-1);
    shellDetailEntries_.fill(-1);
    LoadConfiguration(configuration, ConfiguredParts{battery_, dash_, shield_, cannon_});
    number_ = number;
    body_.SetWidth(kSize);
    body_.SetHeight(kSize);
    bodyCorners_ = body_.CornerValues();
}

Tank::Tank(const Tank& other)
    : Parts(other),
      number_(other.number_),
      pool_(other.pool_),
      body_(other.body_),
      bodyCorners_(other.bodyCorners_),
      battery_(other.battery_),
      shield_(other.shield_),
      cannon_(other.cannon_),
      dash_(other.dash_),
      robotDetailEntries_(other.robotDetailEntries_),
      shellDetailEntries_(other.shellDetailEntries_),
      robotDetailsInOrder_(other.robotDetailsInOrder_),
      foundRobotAnswered_(other.foundRobotAnswered_),
      foundShellAnswered_(other.foundShellAnswered_)
{
    control_.CopyFrom(other.control_);
}

std::unique_ptr<Tank> Tank::Clone() const { return std::unique_ptr<Tank>(new Tank(*this)); }

void Tank::Tick()
{
    // Feed has already emptied the pool when it returns -1, so a robot with an exhausted battery
    // neither turns, moves nor charges.
    if (battery_.Feed(pool_) == -1)
        return;
    dash_.Tick(pool_, 1);
    // The body is given no bounds (the drive holds the robot in the arena),
    // so its clamps would let every value through as it is.
    body_.Centre().PlaceUnbounded(dash_.X(), dash_.Y());
    bodyCorners_ = BodyCornersAt(dash_.X(), dash_.Y());
    cannon_.Tick(pool_);
    shield_.Tick(pool_);
}

void Tank::TakeHit(EnergyStore& hit)
{
    // Absorb lowers the hit in place, so it must run first: a hit of 95 against shield power 20,
    // with enough in the buffer, leaves 76, which adds 7 to the damage.
    shield_.Absorb(hit);
    // A hit amount is an int32, so a tenth of it plus a damage of at most 100
    // cannot overflow.
    SetDamage(Damage() + ToInt32(static_cast<double>(hit.Amount()) * 0.1));
}

void Tank::ReserveRobotDetails()
{
    robotDetailsInOrder_ = true;
    for (std::size_t index = 0; index < robotDetailEntries_.size(); ++index) {
        robotDetailEntries_[index] =
            control_.ReserveVariable(arena_variable::kDetailResult + static_cast<std::int32_t>(index));
        // An entry handed out earlier, say for 10003, breaks the run; index 0 compares with
        // itself.
        if (robotDetailEntries_[index] != robotDetailEntries_[0] + static_cast<std::int32_t>(index))
            robotDetailsInOrder_ = false;
    }
}

void Tank::ReserveShellDetails()
{
    for (std::size_t index = 0; index < shellDetailEntries_.size(); ++index)
        shellDetailEntries_[index] =
            control_.ReserveVariable(arena_variable::kShellX + static_cast<std::int32_t>(index));
}

int Tank::IsDestroyed() const { return Damage() == 100 || battery_.Level() < 1 ? 1 : 0; }

}  // namespace wyrmeld
