#include "world/shell.h"

#include <charconv>
#include <cmath>
#include <new>
#include <utility>

#include "math/square_root.h"
#include "math/transcendental.h"
#include "robot/tank.h"

namespace wyrmeld {

Shell::Step Shell::StepOf(std::int32_t heading)
{
    // The heading plus 90 is computed in double precision: a hostile
    // heading near the int32 limit must not overflow.
    const double angle = (static_cast<double>(heading) + 90.0) * kDegreesToRadians;
    return {math::Sin(angle) * kStepLength, math::Cos(angle) * kStepLength};
}

Shell::Shell(double x, double y, EnergyStore& shot, std::int32_t heading, std::int32_t owner)
    : Shell(x, y, shot, heading, owner, StepOf(heading))
{}

Shell::Shell(double x, double y, EnergyStore& shot, std::int32_t heading, std::int32_t owner, Step step) : owner_(owner)
{
    box_.Centre().SetX(x);
    box_.Centre().SetY(y);
    box_.SetWidth(kSize);
    box_.SetHeight(kSize);
    previousBox_.SetWidth(kPreviousSize);
    previousBox_.SetHeight(kPreviousSize);
    thrust_.amount = shot.TakeAll();
    thrust_.direction = heading;
    stepX_ = step.x;
    stepY_ = step.y;
    sweptCorners_ = SweptCornerValues();
}

// The bounds clamp only later positions: the boxes, and so the swept corners,
// stay as they are.
void Shell::SetBounds(double low, double high) { box_.Centre().SetBounds(low, low, high, high); }

void Shell::Move()
{
    // The previous box never has bounds (SetBounds clamps only the box), so
    // its clamps would let the values through: it takes them as they are.
    previousBox_.Centre().PlaceUnbounded(box_.Centre().X(), box_.Centre().Y());
    box_.Centre().SetX(box_.Centre().X() + stepX_);
    box_.Centre().SetY(box_.Centre().Y() + stepY_);
    sweptCorners_ = SweptCornerValues();
}

// SweptBox().CornerValues() with the same operations in the same order. The
// corners and the swept box's centre are points without bounds there, whose
// clamps let every value through, so only the arithmetic is left. The boxes'
// sizes never change after construction, and half of each is exact, so the
// halves are constants with the very values the products would give.
BoundingBox::Corners Shell::SweptCornerValues() const
{
    constexpr double previousHalf = kPreviousSize * 0.5;
    constexpr double half = kSize * 0.5;
    const double lowX = previousBox_.Centre().X() - previousHalf;
    const double lowY = previousBox_.Centre().Y() - previousHalf;
    const double highX = box_.Centre().X() + half;
    const double highY = box_.Centre().Y() + half;
    // BoundingBox::SetSpan from the low corner away from the high one.
    const double dx = lowX - highX;
    const double dy = lowY - highY;
    const double centreX = lowX + dx * 0.5;
    const double centreY = lowY + dy * 0.5;
    const double width = std::fabs(dx);
    const double height = std::fabs(dy);
    return BoundingBox::Corners::Of(centreX - width * 0.5, centreX + width * 0.5, centreY - height * 0.5,
                                    centreY + height * 0.5);
}

bool Shell::IsInArena() const
{
    const BoundedPoint& centre = box_.Centre();
    return centre.X() > centre.XMin() && centre.X() < centre.XMax() && centre.Y() > centre.YMin() &&
           centre.Y() < centre.YMax();
}

BoundingBox Shell::SweptBox() const
{
    BoundingBox swept;
    swept.SetSpan(previousBox_.LowCorner(), box_.HighCorner());
    return swept;
}

double Shell::Speed() const { return math::SquareRoot(stepX_ * stepX_ + stepY_ * stepY_); }

int ShellList::Fire(double x, double y, EnergyStore& shot, std::int32_t heading, std::int32_t owner)
{
    RememberedStep& remembered = steps_[static_cast<std::uint32_t>(heading) % steps_.size()];
    if (!remembered.known || remembered.heading != heading)
        remembered = {heading, true, Shell::StepOf(heading)};
    std::unique_ptr<Shell> shell(new (std::nothrow) Shell(x, y, shot, heading, owner, remembered.step));
    if (shell == nullptr)
        return -1;
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, nextShellId_);
    (void)error;
    ++nextShellId_;
    const std::string_view name(text, static_cast<std::size_t>(end - text));
    shell->SetName(name);
    return inFlight.Insert(std::move(shell), name);
}

bool ShellList::CollectHits(std::int32_t robotNumber, const BoundingBox& body)
{
    hits.Clear();
    if (inFlight.IsEmpty())
        return false;
    return MoveHits(robotNumber, body.CornerValues());
}

bool ShellList::CollectHits(Tank& robot)
{
    hits.Clear();
    if (inFlight.IsEmpty())
        return false;
    const std::int32_t number = robot.Number();
    const BoundingBox::Corners& body = robot.BodyCorners();
    // Most robots are hit by none of the shells: a search that leaves the
    // cursor alone finds that out, and the cursor is then put where the
    // walk would have left it, on the last shell.
    const auto hitsBody = [&](std::string_view, const std::unique_ptr<Shell>& shell) {
        return shell->Owner() != number && BoundingBox::Overlaps(shell->SweptCorners(), body) == 1;
    };
    // The same for a body the right way round, as a robot's is: its part of
    // the promise that lets Overlaps' first test settle most shells is made
    // once for all of them.
    const auto hitsOrderedBody = [&](std::string_view, const std::unique_ptr<Shell>& shell) {
        if (shell->Owner() == number)
            return false;
        const BoundingBox::Corners& swept = shell->SweptCorners();
        if (swept.ordered &&
            (swept.highX < body.lowX || body.highX < swept.lowX || swept.highY < body.lowY || body.highY < swept.lowY))
            return false;
        return BoundingBox::Overlaps(swept, body) == 1;
    };
    const bool found = (body.ordered ? inFlight.FindValue(hitsOrderedBody) : inFlight.FindValue(hitsBody)) != nullptr;
    if (!found) {
        inFlight.Last();
        return false;
    }
    return MoveHits(number, body);
}

// The walk of both forms of CollectHits, once the hits of the last check are
// freed and a shell is in flight.
bool ShellList::MoveHits(std::int32_t robotNumber, const BoundingBox::Corners& bodyCorners)
{
    inFlight.First();
    for (;;) {
        std::unique_ptr<Shell>& shell = *inFlight.Data();
        if (shell->Owner() != robotNumber && BoundingBox::Overlaps(shell->SweptCorners(), bodyCorners) == 1) {
            hits.Insert(std::move(shell), inFlight.Name());
            if (inFlight.RemoveCurrentAndContinue() != 1)
                break;
            continue;
        }
        if (inFlight.Next() != 1)
            break;
    }
    return !hits.IsEmpty();
}

int ShellList::DeleteCurrent() { return inFlight.RemoveCurrent(); }

Shell* ShellList::Current()
{
    std::unique_ptr<Shell>* shell = inFlight.Data();
    return shell != nullptr ? shell->get() : nullptr;
}

void ShellList::RemoveAllInFlight() { inFlight.Clear(); }

void ShellList::CopyFrom(const ShellList& other)
{
    auto clone = [](const std::unique_ptr<Shell>& shell) { return std::make_unique<Shell>(*shell); };
    inFlight.CopyFrom(other.inFlight, clone);
    hits.CopyFrom(other.hits, clone);
    nextShellId_ = other.nextShellId_;
}

}  // namespace wyrmeld
