#pragma once

#include <cstdint>
#include <memory>

#include "base/recycled.h"
#include "world/drawing_context.h"

namespace wyrmeld {

// A pair of doubles: a position (x, y) or a size (width in x, height in y).
struct DisplayPair {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const DisplayPair&, const DisplayPair&) = default;
};

// Something drawn in the arena. Each Draw also advances the object's
// animation, so an explosion plays out over the drawings it gets and then
// reports itself finished.
class DisplayObject {
public:
    // What a figure's type promises about its animation, so that a list can
    // skip a walk that would change nothing: Advance does nothing and
    // IsFinished answers 0 (Still), only IsFinished answers 0 (Endless), or
    // neither is promised (the default).
    enum class Motion { MayFinish, Endless, Still };

    DisplayObject() = default;
    virtual ~DisplayObject() = default;

    // An unchanged position clears the moved flag and keeps the previous one.
    // Not virtual: no figure places itself differently, and every figure of
    // the arena is placed on every tick.
    void SetPosition(double x, double y)
    {
        if (x == position_.x && y == position_.y) {
            moved_ = 0;
            return;
        }
        previousPosition_ = position_;
        position_ = {x, y};
        moved_ = 1;
    }
    void SetSize(double width, double height)
    {
        previousSize_ = size_;
        size_ = {width, height};
    }
    // Plain getters: no figure has its own idea of where it is.
    DisplayPair Position() const { return position_; }
    DisplayPair PreviousPosition() const { return previousPosition_; }
    DisplayPair Size() const { return size_; }
    DisplayPair PreviousSize() const { return previousSize_; }
    int HasMoved() const { return moved_; }
    virtual int IsFinished() const { return finished_; }
    // Paints the object and steps its animation on.
    virtual void Draw(DrawingContext& context) = 0;
    // The animation step of Draw alone, for pictures nobody sees: after it
    // the object is in the state a Draw would have left it in.
    virtual void Advance() {}
    // An exact copy, animation included (battle snapshots).
    virtual std::unique_ptr<DisplayObject> Clone() const = 0;
    // Only figures with attributes take them; the others answer -1.
    virtual int SetAttribute(int attribute, int value);

    int Phase() const { return phase_; }
    Motion GetMotion() const { return motion_; }

protected:
    // For final figure types that keep the promise for as long as they live.
    explicit DisplayObject(Motion motion) : motion_(motion) {}

    DisplayPair position_;
    DisplayPair previousPosition_;
    DisplayPair size_;
    DisplayPair previousSize_;
    int phase_ = 0;
    int phaseMin_ = 0;
    int phaseMax_ = 0;  // 0: no upper end
    int phaseStep_ = 1;
    int moved_ = 0;
    int finished_ = 0;

private:
    Motion motion_ = Motion::MayFinish;
};

// Attribute numbers of SetAttribute.
inline constexpr int kShieldAttribute = 1;       // TankFigure
inline constexpr int kTankColourAttribute = 2;   // TankFigure
inline constexpr int kShellColourAttribute = 1;  // ShellFigure

// Colours of robots 1 to 4 and of their shells; other numbers draw black.
Colour RobotColour(int number);
Colour BrightShellColour(int number);
Colour DimShellColour(int number);

// A robot: its square body in the robot's colour, with the shield's disc
// behind it while the shield is up.
class TankFigure final : public DisplayObject {
public:
    TankFigure() : DisplayObject(Motion::Still) {}
    std::unique_ptr<DisplayObject> Clone() const override { return std::make_unique<TankFigure>(*this); }
    void Draw(DrawingContext& context) override;
    // 1: shield power shown (0 = no disc), 2: colour (robot number).
    int SetAttribute(int attribute, int value) override;
    // SetAttribute(kShieldAttribute, value) for a caller that knows the
    // figure is a robot's: every robot's figure is set on every tick.
    void SetShield(int value) { shield_ = value; }

    int Shield() const { return shield_; }
    int ColourNumber() const { return colour_; }

private:
    int shield_ = 0;
    int colour_ = 0;
};

// A shell in flight: a small square that blinks, bright twice, dim once.
// Made and freed with its shell, which is many times a battle: recycled.
class ShellFigure final : public DisplayObject, public Recycled<ShellFigure> {
public:
    std::unique_ptr<DisplayObject> Clone() const override { return std::make_unique<ShellFigure>(*this); }
    ShellFigure();
    void Draw(DrawingContext& context) override;
    void Advance() override;
    // 1: colour (the owner's robot number).
    int SetAttribute(int attribute, int value) override;

    int ColourNumber() const { return colour_; }

private:
    int colour_ = 0;
};

// The explosion of a shell that hit: a red square that shrinks and darkens
// over seven drawings. Made on every hit: recycled.
class ShellBoom final : public DisplayObject, public Recycled<ShellBoom> {
public:
    std::unique_ptr<DisplayObject> Clone() const override { return std::make_unique<ShellBoom>(*this); }
    ShellBoom();
    void Draw(DrawingContext& context) override;
    void Advance() override;
};

// The explosion of a destroyed robot: a red square that grows for fifteen
// drawings and shrinks for fifteen more.
class TankBoom final : public DisplayObject {
public:
    std::unique_ptr<DisplayObject> Clone() const override { return std::make_unique<TankBoom>(*this); }
    TankBoom();
    void Draw(DrawingContext& context) override;
    void Advance() override;

    int Shrinking() const { return shrinking_; }

private:
    int shrinking_ = 0;
};

}  // namespace wyrmeld
