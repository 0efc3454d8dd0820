#pragma once

#include <cstdint>
#include <vector>

#include "world/drawing_context.h"

namespace wyrmeld {

// A drawing context that keeps the calls made on it, to draw them again
// later onto any other context. The battle's figures animate as they are
// drawn, so a battle is drawn exactly once per event; a viewer that shows
// only some events keeps each event's picture this way and paints the one it
// shows. Clearing keeps the room, so recording allocates only while a
// picture grows past the largest one before.
class RecordedPicture final : public DrawingContext {
public:
    void SetLogicalSize(double width, double height) override;
    void SetClip(double left, double top, double right, double bottom) override;
    void ResetClip() override;
    void FillRectangle(int left, int top, int right, int bottom, Colour colour) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void OutlinedRectangle(double left, double top, double right, double bottom) override;

    void Clear() { calls_.clear(); }
    bool Empty() const { return calls_.empty(); }
    // Makes every recorded call on target, in order.
    void DrawOnto(DrawingContext& target) const;

    // The same calls in the same order.
    bool SameAs(const RecordedPicture& other) const { return calls_ == other.calls_; }

private:
    enum class Kind : std::uint8_t { LogicalSize, Clip, NoClip, Fill, Ellipse, Outline };
    struct Call {
        Kind kind = Kind::NoClip;
        Colour colour;
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
        double d = 0.0;

        friend bool operator==(const Call&, const Call&) = default;
    };

    std::vector<Call> calls_;
};

}  // namespace wyrmeld
