#pragma once

#include <cstdint>
#include <limits>

#include "robot/energy.h"

namespace wyrmeld {

// What every part of a robot has: its mounting values from the
// configuration, its damage, and the power the robot's program set.
class Parts {
public:
    // Mounting place and weight: set by the configuration, read by no
    // battle rule.
    void SetX(std::int32_t x) { x_ = x; }
    void SetY(std::int32_t y) { y_ = y; }
    void SetWeight(std::int32_t weight) { weight_ = weight; }
    std::int32_t X() const { return x_; }
    std::int32_t Y() const { return y_; }
    std::int32_t Weight() const { return weight_; }

    void SetMaxPower(std::int32_t maxPower) { maxPower_ = maxPower; }
    std::int32_t MaxPower() const { return maxPower_; }
    void SetMaxConsumption(std::int32_t maxConsumption)
    {
        maxConsumption_ = maxConsumption;
        consumption_ = ConsumptionAt(power_, maxConsumption_);
    }
    std::int32_t MaxConsumption() const { return maxConsumption_; }

    // Negative asks give 0, asks above MaxPower give MaxPower; either way the
    // damage in percent is taken off now, so later damage does not change a
    // power already set.
    void SetPower(std::int32_t power);
    std::int32_t Power() const { return power_; }
    // Held within 0 ... 100.
    void SetDamage(std::int32_t damage);
    std::int32_t Damage() const { return damage_; }
    // Energy drawn per tick at the current power. Every tick reads it
    // several times and only the two setters change it, so it is worked out
    // there.
    std::int32_t Consumption() const { return consumption_; }

private:
    static std::int32_t ConsumptionAt(std::int32_t power, std::int32_t maxConsumption);

    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::int32_t weight_ = 0;
    std::int32_t damage_ = 0;
    std::int32_t maxPower_ = 0;
    std::int32_t power_ = 0;
    std::int32_t maxConsumption_ = 0;
    std::int32_t consumption_ = 0;
};

// The robot's energy reserve, which tops up the robot's pool every tick.
class BatteryParts : public Parts {
public:
    void SetTotalPower(std::int32_t total) { store_.Set(total); }
    void SetOutPutLevel(std::int32_t level) { outPutLevel_ = level; }
    std::int32_t OutPutLevel() const { return outPutLevel_; }
    std::int32_t Level() const { return store_.Amount(); }
    // Refills the pool up to OutPutLevel and returns the pool's amount; -1
    // (and an empty pool) once the reserve is exhausted.
    std::int32_t Feed(EnergyStore& pool);

private:
    EnergyStore store_;
    std::int32_t outPutLevel_ = 0;
};

// The drive: turns toward a target heading at a fixed rate and moves the
// robot by the energy it draws and by pushes from outside.
class DashParts : public Parts {
public:
    static constexpr std::int32_t kTurnRate = 10;
    static constexpr std::int32_t kDivisor = 2;

    enum TurnMode : int { kTurnDown = 0, kTurnUp = 1, kTurnShorter = 2 };

    // One tick of turning, charging and moving; the robot passes 1 tick.
    void Tick(EnergyStore& pool, std::int32_t ticks);
    void SetDirection(std::int32_t direction);
    // Mode 0 turns toward smaller angles, 1 toward larger ones, 2 the shorter
    // way (a tie toward smaller angles). Turning to the current heading is a
    // full circle in mode 0 and no turn in modes 1 and 2.
    void TurnTo(std::int32_t angle, int mode);
    void AddPush(double dx, double dy);

    double X() const { return position_.X(); }
    double Y() const { return position_.Y(); }
    std::int32_t Direction() const { return direction_; }
    std::int32_t Speed() const;
    void SetArea(double xmin, double ymin, double xmax, double ymax);
    void SetTankX(double x) { position_.SetX(x); }
    void SetTankY(double y) { position_.SetY(y); }

    EnergyBuffer& Buffer() { return buffer_; }
    const EnergyBuffer& Buffer() const { return buffer_; }
    const BoundedPoint& Position() const { return position_; }
    double PushX() const { return pushX_; }
    double PushY() const { return pushY_; }
    std::int32_t TargetDirection() const { return targetDirection_; }
    std::int32_t RemainingTurn() const { return remainingTurn_; }
    // 1 while turning toward larger angles, 0 toward smaller ones.
    std::int32_t TurnSense() const { return turnSense_; }
    const Thrust& LastThrust() const { return thrust_; }

private:
    EnergyBuffer buffer_;
    BoundedPoint position_;
    double pushX_ = 0.0;
    double pushY_ = 0.0;
    std::int32_t divisor_ = kDivisor;
    std::int32_t direction_ = 0;
    std::int32_t targetDirection_ = 0;
    std::int32_t remainingTurn_ = 0;
    std::int32_t turnSense_ = 0;
    std::int32_t turnRate_ = kTurnRate;
    // Whether the area's lower bounds are above zero and below the upper
    // ones (SetArea), so that every position held to it is inside it, never
    // -0.0, or NaN.
    bool areaAwayFromZero_ = false;
    Thrust thrust_;
    // The last thrust's components, which Tick moved by and Speed measures.
    // A thrust that was never set has NaN components, and a speed of 0.
    double thrustX_ = std::numeric_limits<double>::quiet_NaN();
    double thrustY_ = std::numeric_limits<double>::quiet_NaN();
    // The sine and cosine of the thrust's angle at figuresDirection_. A
    // robot keeps its heading for many ticks, and the same heading gives
    // the same figures, so they are worked out again only when it changes.
    bool hasFigures_ = false;
    std::int32_t figuresDirection_ = 0;
    double sine_ = 0.0;
    double cosine_ = 0.0;
};

// The shield: while on it pays its upkeep every tick; whatever its state it
// takes power percent of a hit out of its buffer.
class ShieldParts : public Parts {
public:
    static constexpr std::int32_t kOn = 1;
    static constexpr std::int32_t kOff = 2;

    void Tick(EnergyStore& pool);
    void On() { state_ = kOn; }
    void Off() { state_ = kOff; }
    std::int32_t State() const { return state_; }
    // 1 when on and holding at least one tick's consumption, else 0.
    int IsActive() const;
    // Removes the absorbed share from the hit and returns it.
    std::int32_t Absorb(EnergyStore& hit);

    EnergyBuffer& Buffer() { return buffer_; }
    const EnergyBuffer& Buffer() const { return buffer_; }

private:
    EnergyBuffer buffer_;
    std::int32_t state_ = kOff;
};

// The cannon: charges its buffer and fires shots of one tick's consumption.
class CannonParts : public Parts {
public:
    static constexpr std::int32_t kDefaultBufferSize = 200;
    static constexpr std::int32_t kDefaultInputPower = 5;

    CannonParts();

    void Tick(EnergyStore& pool) { buffer_.Charge(pool); }
    // 1 when the buffer holds strictly more than one shot, else 0.
    int IsReady() const;
    // Moves one shot's energy into the store shared by all cannons and
    // returns that store.
    EnergyStore& Fire();

    EnergyBuffer& Buffer() { return buffer_; }
    const EnergyBuffer& Buffer() const { return buffer_; }

private:
    EnergyBuffer buffer_;
};

}  // namespace wyrmeld
