/*
 * Paints robots, shells and explosions as filled squares around their position, through whatever
 * DrawingContext the caller passes. Position and size are turned into integers only while drawing.
 * The animated figures keep their state in the phase fields of DisplayObject, and their Draw calls
 * the same Advance that an undrawn tick uses, so both paths leave equal state. The shell steps
 * before it paints; the explosions paint first.
 */
#include "world/display_objects.h"

#include "base/integer.h"

namespace wyrmeld {
namespace {

// The shield's disc reaches 10/13 of the body's size from the centre.
constexpr double kShieldReach = 0.7692307692307692;

struct Rectangle {
    int left;
    int top;
    int right;
    int bottom;
};

// A rectangle reaching halfX and halfY from the point; positions far outside
// the arena wrap rather than overflow.
Rectangle Around(int x, int y, int halfX, int halfY)
{
    return {WrapSub(x, halfX), WrapSub(y, halfY), WrapAdd(x, halfX), WrapAdd(y, halfY)};
}

void Fill(DrawingContext& context, const Rectangle& rectangle, Colour colour)
{
    context.FillRectangle(rectangle.left, rectangle.top, rectangle.right, rectangle.bottom, colour);
}

// Guards the colour tables, which are indexed by number - 1 and have four entries.
bool IsRobotNumber(int number) { return number >= 1 && number <= 4; }

}  // namespace

Colour RobotColour(int number)
{
    static constexpr Colour kColours[] = {{128, 128, 128}, {0, 255, 0}, {0, 0, 255}, {255, 0, 255}};
    return IsRobotNumber(number) ? kColours[number - 1] : Colour{};
}

Colour BrightShellColour(int number) { return RobotColour(number); }

Colour DimShellColour(int number)
{
    static constexpr Colour kColours[] = {{64, 64, 64}, {0, 200, 0}, {0, 0, 200}, {200, 0, 200}};
    return IsRobotNumber(number) ? kColours[number - 1] : Colour{};
}

int DisplayObject::SetAttribute(int, int) { return -1; }

void TankFigure::Draw(DrawingContext& context)
{
    const int x = ToInt32(position_.x);
    const int y = ToInt32(position_.y);
    // The disc goes first so that the body covers its middle.
    if (shield_ > 0) {
        const Rectangle disc = Around(x, y, ToInt32(size_.x * kShieldReach), ToInt32(size_.y * kShieldReach));
        context.Ellipse(disc.left, disc.top, disc.right, disc.bottom);
    }
    // The size becomes an integer before it is halved, so a width of 25 reaches 12 each way and
    // paints 24 units.
    Fill(context, Around(x, y, ToInt32(size_.x) / 2, ToInt32(size_.y) / 2), RobotColour(colour_));
}

int TankFigure::SetAttribute(int attribute, int value)
{
    if (attribute == kShieldAttribute)
        SetShield(value);
    if (attribute == kTankColourAttribute)
        colour_ = value;
    // An unknown attribute changes nothing and still answers 1.
    return 1;
}

ShellFigure::ShellFigure() : DisplayObject(Motion::Endless) { phaseMax_ = 1; }

// The blink steps on before the square is painted in the new phase's colour.
void ShellFigure::Draw(DrawingContext& context)
{
    Advance();
    const Colour colour = phase_ != 0 ? BrightShellColour(colour_) : DimShellColour(colour_);
    Fill(context, Around(ToInt32(position_.x), ToInt32(position_.y), 2, 2), colour);
}

void ShellFigure::Advance()
{
    // The test comes before the step, so the phase passes its maximum of 1 by one: 0, 1, 2, 0.
    if (phase_ > phaseMax_)
        phase_ = phaseMin_;
    else
        phase_ = WrapAdd(phase_, phaseStep_);
}

int ShellFigure::SetAttribute(int attribute, int value)
{
    if (attribute == kShellColourAttribute)
        colour_ = value;
    return 1;
}

ShellBoom::ShellBoom()
{
    phaseMax_ = 8;
    phaseMin_ = 1;
    phase_ = 1;
}

void ShellBoom::Draw(DrawingContext& context)
{
    // The minimum of 7 keeps the square visible to the end: 7 / 7 at phase 7 still leaves a half
    // of 1.
    const int reach = 3.0 * size_.x < 7.0 ? 7 : ToInt32(3.0 * size_.x);
    // The phase never drops below 1 here; the guard keeps a division by zero
    // out of reach all the same.
    const int half = phase_ > 0 ? reach / phase_ : reach;
    // The low byte of -32 * phase falls from 224 at phase 1 to 32 at phase 7.
    const auto red = static_cast<std::uint8_t>(static_cast<std::uint32_t>(WrapMul(-32, phase_)) & 0xFFu);
    Fill(context, Around(ToInt32(position_.x), ToInt32(position_.y), half, half), Colour{red, 0, 0});
    Advance();
}

void ShellBoom::Advance()
{
    if (phase_ < phaseMax_ || phaseMax_ == 0)
        phase_ = WrapAdd(phase_, phaseStep_);
    if (phase_ == 8)
        finished_ = 1;
}

TankBoom::TankBoom()
{
    phaseMax_ = 16;
    phaseMin_ = 1;
    phase_ = 1;
}

void TankBoom::Draw(DrawingContext& context)
{
    const int half = WrapMul(3, phase_);
    Fill(context, Around(ToInt32(position_.x), ToInt32(position_.y), half, half), Colour{255, 0, 0});
    Advance();
}

void TankBoom::Advance()
{
    // Only this branch can finish the figure, so the starting phase of 1 does not end it. Growing
    // paints halves of 3 to 45, shrinking 48 down to 6.
    if (shrinking_ == 1) {
        if (phaseMin_ < phase_ || phaseMin_ == 0)
            phase_ = WrapSub(phase_, phaseStep_);
        if (phase_ == 1)
            finished_ = 1;
        return;
    }
    if (phase_ < phaseMax_ || phaseMax_ == 0)
        phase_ = WrapAdd(phase_, phaseStep_);
    if (phase_ == 16)
        shrinking_ = 1;
}

}  // namespace wyrmeld
