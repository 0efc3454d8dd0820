#include "robot/energy.h"

#include <cmath>

#include "base/integer.h"
#include "math/transcendental.h"

namespace wyrmeld {

namespace {

// Degrees to radians for the drive. Coarser than the shells' factor, and kept
// so: positions must come out the same as the game has always computed them.
constexpr double kThrustRadiansPerDegree = 0.01745;

bool Contains(double x, double y, double left, double right, double top, double bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// True when no corner of the box with x values e, f and y values g, h can
// lie inside [left, right] by [top, bottom]: both x values fall on one side
// of the range, or both y values do. Each comparison is one that Contains
// would make and fail, so the answer holds for any values, NaN included
// (NaN fails every comparison here and the test goes on in full).
bool CornersOutside(double e, double f, double g, double h, double left, double right, double top, double bottom)
{
    return (e < left && f < left) || (e > right && f > right) || (g < top && h < top) || (g > bottom && h > bottom);
}

}  // namespace

void EnergyStore::Add(std::int32_t amount) { amount_ = WrapAdd(amount_, amount); }

std::int32_t EnergyStore::Withdraw(std::int32_t amount)
{
    if (amount_ == kExhausted)
        return 0;
    if (amount_ < amount) {
        const std::int32_t obtained = amount_;
        amount_ = kExhausted;
        return obtained;
    }
    amount_ = WrapSub(amount_, amount);
    return amount;
}

std::int32_t EnergyStore::TakeAll()
{
    const std::int32_t held = amount_;
    amount_ = kExhausted;
    return held == kExhausted ? 0 : held;
}

int EnergyBuffer::SetBufferSize(std::int32_t size)
{
    bufferSize_ = size;
    return 1;
}

int EnergyBuffer::SetInputPower(std::int32_t power)
{
    inputPower_ = power;
    return 1;
}

int EnergyBuffer::Charge(EnergyStore& pool)
{
    const std::int32_t room = WrapSub(bufferSize_, store_.Amount());
    const std::int32_t take = room < inputPower_ ? room : inputPower_;
    if (take <= 0)
        return -1;
    store_.Add(pool.Withdraw(take));
    return 1;
}

double Thrust::Angle() const { return (static_cast<double>(direction) + 90.0) * kThrustRadiansPerDegree; }

double Thrust::X() const { return Scaled(math::Sin(Angle())); }

double Thrust::Y() const { return Scaled(math::Cos(Angle())); }

void BoundedPoint::SetBounds(double xmin, double ymin, double xmax, double ymax)
{
    xmin_ = xmin;
    ymin_ = ymin;
    xmax_ = xmax;
    ymax_ = ymax;
}

void BoundingBox::SetSpan(const BoundedPoint& a, const BoundedPoint& b)
{
    const double dx = a.X() - b.X();
    const double dy = a.Y() - b.Y();
    centre_.SetX(a.X() + dx * 0.5);
    centre_.SetY(a.Y() + dy * 0.5);
    width_ = std::fabs(dx);
    height_ = std::fabs(dy);
}

BoundedPoint BoundingBox::LowCorner() const
{
    BoundedPoint corner;
    corner.SetX(centre_.X() - width_ * 0.5);
    corner.SetY(centre_.Y() - height_ * 0.5);
    return corner;
}

BoundedPoint BoundingBox::HighCorner() const
{
    BoundedPoint corner;
    corner.SetX(centre_.X() + width_ * 0.5);
    corner.SetY(centre_.Y() + height_ * 0.5);
    return corner;
}

// LowCorner() and HighCorner() without their points: a new point has no
// bounds, and its clamps let every value through as it is.
BoundingBox::Corners BoundingBox::CornerValues() const
{
    return Corners::Of(centre_.X() - width_ * 0.5, centre_.X() + width_ * 0.5, centre_.Y() - height_ * 0.5,
                       centre_.Y() + height_ * 0.5);
}

int BoundingBox::Overlaps(const BoundingBox& other) const { return Overlaps(CornerValues(), other.CornerValues()); }

// The whole test behind Overlaps, which has settled most boxes that lie
// apart already; settling them again here costs the few that reach it little.
int BoundingBox::CornersOverlap(const Corners& box, const Corners& other)
{
    const double a = box.lowX, b = box.highX, c = box.lowY, d = box.highY;
    const double e = other.lowX, f = other.highX, g = other.lowY, h = other.highY;

    // Boxes the right way round that lie apart along an axis have every
    // corner of each outside the other, which is what CornersOutside finds
    // the long way for any boxes.
    if (box.ordered && other.ordered) {
        if (b < e || f < a || d < g || h < c)
            return 0;
    } else if (CornersOutside(e, f, g, h, a, b, c, d) && CornersOutside(a, b, c, d, e, f, g, h)) {
        return 0;
    }

    if (Contains(e, g, a, b, c, d) || Contains(f, g, a, b, c, d) || Contains(f, h, a, b, c, d) ||
        Contains(e, h, a, b, c, d))
        return 1;
    if (Contains(a, c, e, f, g, h) || Contains(b, c, e, f, g, h) || Contains(b, d, e, f, g, h) ||
        Contains(a, d, e, f, g, h))
        return 1;
    return 0;
}

}  // namespace wyrmeld
