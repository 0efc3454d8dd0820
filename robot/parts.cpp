#include "robot/parts.h"

#include <bit>
#include <cmath>

#include "base/integer.h"
#include "math/square_root.h"
#include "math/transcendental.h"

namespace wyrmeld {

namespace {

// Keeps the low 32 bits of a 64-bit intermediate as a signed value.
std::int32_t Low32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// The energy of the shot being fired; shared by every cannon of a thread,
// since a shot is handed to the arena at once and never outlives the request.
// Battles on other threads have their own.
EnergyStore& SharedShot()
{
    thread_local EnergyStore shot;
    return shot;
}

// std::fmin(push * 0.5, 10.0) for a push above 1.0: the half is then a
// number above 0.5, never NaN, so the smaller of the two is all fmin would
// pick, and the library call is saved.
double HalfPush(double push)
{
    const double half = push * 0.5;
    return half < 10.0 ? half : 10.0;
}

}  // namespace

void Parts::SetPower(std::int32_t power)
{
    // Damage is within 0 ... 100, so these 64-bit products are exact and the
    // results lie between 0 and the asked power.
    if (power < 0) {
        power_ = 0;
    } else {
        const std::int64_t asked = power > maxPower_ ? maxPower_ : power;
        power_ = static_cast<std::int32_t>(asked - (asked * damage_) / 100);
    }
    consumption_ = ConsumptionAt(power_, maxConsumption_);
}

void Parts::SetDamage(std::int32_t damage)
{
    if (damage > 100) {
        damage_ = 100;
        return;
    }
    if (damage < 0) {
        damage_ = 0;
        return;
    }
    damage_ = damage;
}

std::int32_t Parts::ConsumptionAt(std::int32_t power, std::int32_t maxConsumption)
{
    if (power == 0)
        return 0;
    return ToInt32(static_cast<double>(maxConsumption) * static_cast<double>(power) * 0.01);
}

std::int32_t BatteryParts::Feed(EnergyStore& pool)
{
    if (store_.Amount() == EnergyStore::kExhausted) {
        pool.Set(0);
        return -1;
    }
    std::int32_t need = WrapSub(outPutLevel_, pool.Amount());
    if (need < 0)
        need = 0;
    pool.Add(store_.Withdraw(need));
    return pool.Amount();
}

void DashParts::Tick(EnergyStore& pool, std::int32_t ticks)
{
    // Headings from the configuration may be any int32, so the turn is worked
    // out in 64 bits; every result fits back into 32 bits.
    if (remainingTurn_ != 0) {
        const std::int64_t turned = static_cast<std::int64_t>(turnRate_) * ticks;
        if (turnSense_ == 0)
            direction_ = static_cast<std::int32_t>((direction_ - turned + 360) % 360);
        else
            direction_ = static_cast<std::int32_t>((direction_ + turned) % 360);
        const std::int64_t remaining = remainingTurn_ - turned;
        if (remaining <= 0) {
            remainingTurn_ = 0;
            direction_ = targetDirection_;
        } else {
            remainingTurn_ = Low32(remaining);
        }
    }

    buffer_.Charge(pool);
    const std::int32_t drawn = buffer_.Store().Withdraw(Consumption());
    // A thrust of the last tick's amount along its heading has the last
    // tick's components: the figures were worked out for that heading and
    // have not changed since, and the divisor never does. Most ticks draw
    // the same amount along the same heading.
    const bool sameThrust = hasFigures_ && drawn == thrust_.amount && direction_ == thrust_.direction;
    thrust_ = Thrust{drawn, direction_, divisor_};
    if (!sameThrust) {
        if (!hasFigures_ || figuresDirection_ != direction_) {
            const double angle = thrust_.Angle();
            sine_ = math::Sin(angle);
            cosine_ = math::Cos(angle);
            figuresDirection_ = direction_;
            hasFigures_ = true;
        }
        // The same products as thrust_.X() and thrust_.Y().
        thrustX_ = thrust_.Scaled(sine_);
        thrustY_ = thrust_.Scaled(cosine_);
    }
    position_.SetX(position_.X() + thrustX_);
    position_.SetY(position_.Y() + thrustY_);
    // Without a push (both +0.0, as a worked-off push always ends) the push
    // step below changes nothing where the area keeps the robot off zero:
    // each step is +0.0, the position lies inside its area (or is NaN) and
    // is not -0.0, so adding +0.0 and holding it to the area give it back as
    // it is, and each push less +0.0 is +0.0. A push of -0.0 would become
    // +0.0, an area with equal bounds holds nothing back (-0.0 included), and
    // one with its bounds the wrong way round holds a position held once
    // elsewhere: none of them is skipped.
    if ((std::bit_cast<std::uint64_t>(pushX_) | std::bit_cast<std::uint64_t>(pushY_)) == 0 && areaAwayFromZero_)
        return;

    // A push is worked off in halves of at most 10 units; what is left at
    // 1.0 or below (and any push toward negative values) goes at once.
    const double stepX = pushX_ > 1.0 ? HalfPush(pushX_) : pushX_;
    const double stepY = pushY_ > 1.0 ? HalfPush(pushY_) : pushY_;
    position_.SetX(position_.X() + stepX);
    position_.SetY(position_.Y() + stepY);
    pushX_ -= stepX;
    pushY_ -= stepY;
}

void DashParts::SetDirection(std::int32_t direction)
{
    direction_ = direction;
    targetDirection_ = direction;
    remainingTurn_ = 0;
}

void DashParts::TurnTo(std::int32_t angle, int mode)
{
    targetDirection_ = angle;
    const std::int64_t current = direction_;
    std::int64_t up = 0;
    std::int64_t down = 0;
    if (current > angle) {
        down = current - angle;
        up = 360 - (current - angle);
    } else {
        up = angle - current;
        down = 360 - (angle - current);
    }
    if (mode == kTurnDown) {
        remainingTurn_ = Low32(down);
        turnSense_ = 0;
        return;
    }
    if (mode == kTurnUp) {
        remainingTurn_ = Low32(up);
        turnSense_ = 1;
        return;
    }
    if (up < down) {
        remainingTurn_ = Low32(up);
        turnSense_ = 1;
        return;
    }
    remainingTurn_ = Low32(down);
    turnSense_ = 0;
}

void DashParts::AddPush(double dx, double dy)
{
    pushX_ += dx;
    pushY_ += dy;
}

std::int32_t DashParts::Speed() const { return ToInt32(math::SquareRoot(thrustX_ * thrustX_ + thrustY_ * thrustY_)); }

void DashParts::SetArea(double xmin, double ymin, double xmax, double ymax)
{
    position_.SetBounds(xmin, ymin, xmax, ymax);
    // NaN bounds fail these comparisons and leave the push step in.
    areaAwayFromZero_ = xmin > 0.0 && xmin < xmax && ymin > 0.0 && ymin < ymax;
}

void ShieldParts::Tick(EnergyStore& pool)
{
    buffer_.Charge(pool);
    const std::int32_t upkeep = Consumption();
    if (state_ == kOn && buffer_.Amount() >= upkeep)
        buffer_.Store().Withdraw(upkeep);
}

int ShieldParts::IsActive() const { return state_ == kOn && buffer_.Amount() >= Consumption() ? 1 : 0; }

std::int32_t ShieldParts::Absorb(EnergyStore& hit)
{
    std::int32_t share = 0;
    if (hit.Amount() != 0 && Power() != 0)
        share = ToInt32(static_cast<double>(Power()) * static_cast<double>(hit.Amount()) * 0.01);
    return hit.Withdraw(buffer_.Store().Withdraw(share));
}

CannonParts::CannonParts()
{
    buffer_.SetBufferSize(kDefaultBufferSize);
    buffer_.SetInputPower(kDefaultInputPower);
}

int CannonParts::IsReady() const { return buffer_.Amount() > Consumption() ? 1 : 0; }

EnergyStore& CannonParts::Fire()
{
    EnergyStore& shot = SharedShot();
    shot.Set(buffer_.Store().Withdraw(Consumption()));
    return shot;
}

}  // namespace wyrmeld
