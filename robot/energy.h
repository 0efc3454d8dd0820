#pragma once

#include <cstdint>

namespace wyrmeld {

// An amount of energy. The value -1 marks a store that was overdrawn: a
// withdrawal asked for more than it held. The marker is otherwise an
// ordinary value, so an overdrawn store that receives n holds n - 1.
class EnergyStore {
public:
    static constexpr std::int32_t kExhausted = -1;

    EnergyStore() = default;
    explicit EnergyStore(std::int32_t amount) : amount_(amount) {}

    std::int32_t Amount() const { return amount_; }
    void Set(std::int32_t amount) { amount_ = amount; }
    // Wraps modulo 2^32 rather than overflowing.
    void Add(std::int32_t amount);
    void Reset() { amount_ = 0; }
    // Returns the energy actually obtained; asking for more than the store
    // holds empties it and leaves it exhausted.
    std::int32_t Withdraw(std::int32_t amount);
    // Returns everything the store held (0 when exhausted) and leaves it
    // exhausted.
    std::int32_t TakeAll();

private:
    std::int32_t amount_ = 0;
};

// The energy a part holds, with its capacity and the most it takes from the
// robot's pool per tick.
class EnergyBuffer {
public:
    std::int32_t Amount() const { return store_.Amount(); }
    std::int32_t BufferSize() const { return bufferSize_; }
    std::int32_t InputPower() const { return inputPower_; }
    int SetBufferSize(std::int32_t size);
    int SetInputPower(std::int32_t power);
    // Takes up to InputPower from the pool, never more than the room left.
    // 1 when it took energy, -1 when there was no room or no input.
    int Charge(EnergyStore& pool);

    EnergyStore& Store() { return store_; }
    const EnergyStore& Store() const { return store_; }

private:
    EnergyStore store_;
    std::int32_t bufferSize_ = 0;
    std::int32_t inputPower_ = 0;
};

// A drive vector: energy amount along a heading, scaled down by a divisor.
// The components are computed in double precision even when the divisor is
// 0, so a thrust that was never set gives NaN components.
struct Thrust {
    std::int32_t amount = 0;
    std::int32_t direction = 0;
    std::int32_t divisor = 0;

    double X() const;
    double Y() const;
    // The heading in radians: X is Scaled of its sine, Y of its cosine.
    double Angle() const;
    // A sine or cosine of Angle() times amount, divided by divisor.
    double Scaled(double figure) const { return figure * static_cast<double>(amount) / static_cast<double>(divisor); }
};

// A 2-D position held within a rectangle. An axis whose lower and upper
// bound are equal is not clamped.
class BoundedPoint {
public:
    BoundedPoint() = default;
    BoundedPoint(double x, double y) : x_(x), y_(y) {}

    double X() const { return x_; }
    double Y() const { return y_; }
    // Inline: shells and robots set their positions every tick.
    void SetX(double value) { x_ = WithinBounds(value, xmin_, xmax_); }
    void SetY(double value) { y_ = WithinBounds(value, ymin_, ymax_); }
    // Moves a point that has no bounds (all zero, as a new point has): its
    // clamps would let any value through, so the values are stored as they
    // are.
    void PlaceUnbounded(double x, double y)
    {
        x_ = x;
        y_ = y;
    }
    // Stores the bounds; the point itself does not move.
    void SetBounds(double xmin, double ymin, double xmax, double ymax);

    double XMin() const { return xmin_; }
    double YMin() const { return ymin_; }
    double XMax() const { return xmax_; }
    double YMax() const { return ymax_; }

private:
    // The value held to [low, high]; equal bounds hold nothing back. The
    // bounds are compared only for a value outside them: a value inside
    // comes back as it is whatever they are, so the common case costs two
    // comparisons and every answer (NaN and signed zeros included) is the
    // one of testing the bounds first. The rare value outside is held out
    // of line, so that the two comparisons are all the caller carries.
    static double WithinBounds(double value, double low, double high)
    {
        if (value < low || value > high) [[unlikely]]
            return HeldBack(value, low, high);
        return value;
    }
    [[gnu::cold]] [[gnu::noinline]] static double HeldBack(double value, double low, double high)
    {
        if (value < low)
            return low != high ? low : value;
        return low != high ? high : value;
    }

    double x_ = 0.0;
    double y_ = 0.0;
    double xmax_ = 0.0;
    double ymax_ = 0.0;
    double xmin_ = 0.0;
    double ymin_ = 0.0;
};

// An axis-aligned box given by its centre and size. The corners are derived
// from those whenever they are asked for.
class BoundingBox {
public:
    BoundedPoint& Centre() { return centre_; }
    const BoundedPoint& Centre() const { return centre_; }
    double Width() const { return width_; }
    double Height() const { return height_; }
    void SetWidth(double width) { width_ = width; }
    void SetHeight(double height) { height_ = height; }

    // The box reaches from a to 2a - b: a pushed away from b by the distance
    // between them. The shells' swept-box hit test depends on this.
    void SetSpan(const BoundedPoint& a, const BoundedPoint& b);

    BoundedPoint LowCorner() const;
    BoundedPoint HighCorner() const;

    // 1 when a corner of either box lies inside the other (closed
    // intervals), else 0. Two boxes that cross without a corner inside the
    // other do not overlap by this test.
    int Overlaps(const BoundingBox& other) const;

    // The corners the overlap test reads, worked out once for a box that is
    // tested against many others.
    struct Corners {
        double lowX = 0.0;
        double highX = 0.0;
        double lowY = 0.0;
        double highY = 0.0;
        // A promise that low <= high on both axes (so no value is NaN),
        // which lets the overlap test settle boxes that lie apart in one
        // comparison. False promises nothing.
        bool ordered = false;

        // The corners with the promise made where it holds.
        static Corners Of(double lowX, double highX, double lowY, double highY)
        {
            return {lowX, highX, lowY, highY, lowX <= highX && lowY <= highY};
        }
    };
    Corners CornerValues() const;
    // The same test as Overlaps on boxes given by their corners. Most boxes
    // tested lie apart, and boxes the right way round that lie apart along
    // an axis have every corner of each outside the other: a few
    // comparisons inline settle them, and the full test is out of line.
    static int Overlaps(const Corners& box, const Corners& other)
    {
        if (box.ordered && other.ordered &&
            (box.highX < other.lowX || other.highX < box.lowX || box.highY < other.lowY || other.highY < box.lowY))
            return 0;
        return CornersOverlap(box, other);
    }

private:
    static int CornersOverlap(const Corners& box, const Corners& other);

    BoundedPoint centre_;
    double width_ = 1.0;
    double height_ = 1.0;
};

}  // namespace wyrmeld
