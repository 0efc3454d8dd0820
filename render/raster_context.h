#pragma once

#include <cstdint>
#include <vector>

#include "world/drawing_context.h"

namespace wyrmeld {

// A picture in memory: width times height pixels, row by row from the top.
struct RasterImage {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;

    RasterImage(int width, int height, Colour background = {255, 255, 255});
    Colour At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The arena painter of the headless tools: draws the display objects' figures
// into a RasterImage as the window's painter draws them on screen (the same
// mapping of logical units to pixels, rounding, outline and fill), without
// anti-aliasing, so every pixel has one of the figures' own colours.
class RasterContext final : public DrawingContext {
public:
    explicit RasterContext(RasterImage& image);

    void SetLogicalSize(double width, double height) override;
    void SetClip(double left, double top, double right, double bottom) override;
    void ResetClip() override;
    void FillRectangle(int left, int top, int right, int bottom, Colour colour) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void OutlinedRectangle(double left, double top, double right, double bottom) override;

private:
    struct PixelRect {
        int left;  // inclusive
        int top;
        int right;  // exclusive
        int bottom;
    };
    PixelRect DeviceRect(double left, double top, double right, double bottom) const;
    // The rectangle cut to the surface and the clip.
    PixelRect Visible(PixelRect rect) const;
    void Put(int x, int y, Colour colour);

    RasterImage& image_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    bool clipped_ = false;
    PixelRect clip_{};
};

}  // namespace wyrmeld
