/*
 * Turns each drawing call into one line of text and appends it to a list, so the list keeps the
 * order of the calls. Whole-number arguments go through std::to_string, the others through one
 * shortening formatter. Taking the list also empties it, so a test can check one round of drawing
 * after another.
 */
#pragma once

#include <string>
#include <vector>

#include "world/drawing_context.h"

namespace wyrmeld::test_support {

// One primitive call as a readable line, so that a test compares what would
// be drawn with one EXPECT_EQ on a list of texts.
class RecordingContext final : public DrawingContext {
public:
    std::vector<std::string> calls;

    void SetLogicalSize(double width, double height) override
    {
        calls.push_back("size " + Number(width) + " " + Number(height));
    }
    void SetClip(double left, double top, double right, double bottom) override
    {
        calls.push_back("clip " + Number(left) + " " + Number(top) + " " + Number(right) + " " + Number(bottom));
    }
    void ResetClip() override { calls.push_back("unclip"); }
    void FillRectangle(int left, int top, int right, int bottom, Colour colour) override
    {
        calls.push_back("fill " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
                        std::to_string(bottom) + " (" + std::to_string(colour.red) + "," +
                        std::to_string(colour.green) + "," + std::to_string(colour.blue) + ")");
    }
    void Ellipse(int left, int top, int right, int bottom) override
    {
        calls.push_back("ellipse " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) +
                        " " + std::to_string(bottom));
    }
    void OutlinedRectangle(double left, double top, double right, double bottom) override
    {
        calls.push_back("frame " + Number(left) + " " + Number(top) + " " + Number(right) + " " + Number(bottom));
    }

    // Takes the calls recorded so far.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        // Swapping with the empty vector leaves calls empty, so the next Take returns just the
        // lines recorded after this one.
        taken.swap(calls);
        return taken;
    }

private:
    // std::to_string writes six decimals; trailing zeros go first, then a bare point: 12.5 becomes
    // "12.500000" and "12.5", 100 becomes "100.000000", "100." and "100". The loop stops at the
    // point, so the zeros of 100 survive.
    static std::string Number(double value)
    {
        std::string text = std::to_string(value);
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    }
};

}  // namespace wyrmeld::test_support
