#pragma once

#include <cstdint>

namespace wyrmeld {

// A solid colour, each channel 0 to 255.
struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Colour&, const Colour&) = default;
};

// What the arena's display objects draw through. The world contains no
// renderer: the window supplies a painter behind this interface, tests
// record the calls, and headless runs only step the animations on
// (DisplayList::AdvanceAll).
//
// Coordinates are logical arena units, x to the right and y downward. The
// painter maps the logical size it was given (500 by 500 for the arena) onto
// its surface, scaling x and y independently. A rectangle (left, top, right,
// bottom) covers left <= x < right and top <= y < bottom.
//
// A fresh context outlines in black, one pixel wide, and fills in white; the
// display objects never change that, so the outline and fill are not
// parameters.
class DrawingContext {
public:
    virtual ~DrawingContext() = default;

    // Sets the logical size that maps onto the whole drawing surface.
    virtual void SetLogicalSize(double width, double height) = 0;
    // Restricts the following drawing to the logical rectangle.
    virtual void SetClip(double left, double top, double right, double bottom) = 0;
    // Lifts the restriction of SetClip.
    virtual void ResetClip() = 0;
    // Fills the rectangle with a solid colour, without outline.
    virtual void FillRectangle(int left, int top, int right, int bottom, Colour colour) = 0;
    // Draws the ellipse inscribed in the rectangle with the context's outline
    // and fill.
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    // Draws the rectangle with the context's outline and fill (the empty
    // arena).
    virtual void OutlinedRectangle(double left, double top, double right, double bottom) = 0;
};

// A context that draws nothing: a drawing into it changes the figures exactly
// as AdvanceAll does, which the tests of the headless path rely on.
class NullDrawingContext final : public DrawingContext {
public:
    void SetLogicalSize(double, double) override {}
    void SetClip(double, double, double, double) override {}
    void ResetClip() override {}
    void FillRectangle(int, int, int, int, Colour) override {}
    void Ellipse(int, int, int, int) override {}
    void OutlinedRectangle(double, double, double, double) override {}
};

}  // namespace wyrmeld
