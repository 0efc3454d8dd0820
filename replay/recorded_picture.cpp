/*
 * Appends one Call to calls_ for each drawing call received, and DrawOnto later walks that list to
 * make the same calls on another context. All kinds share four doubles, whose meaning depends on
 * the kind.
 */
#include "replay/recorded_picture.h"

namespace wyrmeld {

void RecordedPicture::SetLogicalSize(double width, double height)
{
    // Here a and b are a width and a height, not a corner. Unused fields get fixed zeros because
    // SameAs compares every field.
    calls_.push_back({Kind::LogicalSize, {}, width, height, 0.0, 0.0});
}

void RecordedPicture::SetClip(double left, double top, double right, double bottom)
{
    calls_.push_back({Kind::Clip, {}, left, top, right, bottom});
}

// Recorded like a figure, since the clip in force during replay depends on its place among the
// calls.
void RecordedPicture::ResetClip() { calls_.push_back({Kind::NoClip, {}, 0.0, 0.0, 0.0, 0.0}); }

void RecordedPicture::FillRectangle(int left, int top, int right, int bottom, Colour colour)
{
    calls_.push_back({Kind::Fill, colour, double(left), double(top), double(right), double(bottom)});
}

void RecordedPicture::Ellipse(int left, int top, int right, int bottom)
{
    calls_.push_back({Kind::Ellipse, {}, double(left), double(top), double(right), double(bottom)});
}

void RecordedPicture::OutlinedRectangle(double left, double top, double right, double bottom)
{
    calls_.push_back({Kind::Outline, {}, left, top, right, bottom});
}

// The list is left unchanged, so a picture can be drawn repeatedly. The target must be another
// object, as recording into this one would grow calls_ during the loop.
void RecordedPicture::DrawOnto(DrawingContext& target) const
{
    // The integer figures were recorded from ints, so they convert back exactly.
    for (const Call& call : calls_) {
        switch (call.kind) {
        case Kind::LogicalSize:
            target.SetLogicalSize(call.a, call.b);
            break;
        case Kind::Clip:
            target.SetClip(call.a, call.b, call.c, call.d);
            break;
        case Kind::NoClip:
            target.ResetClip();
            break;
        case Kind::Fill:
            target.FillRectangle(int(call.a), int(call.b), int(call.c), int(call.d), call.colour);
            break;
        case Kind::Ellipse:
            target.Ellipse(int(call.a), int(call.b), int(call.c), int(call.d));
            break;
        case Kind::Outline:
            target.OutlinedRectangle(call.a, call.b, call.c, call.d);
            break;
        }
    }
}

}  // namespace wyrmeld
