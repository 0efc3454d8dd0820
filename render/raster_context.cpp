/*
 * Rasterises rectangles and ellipses straight into a RasterImage's pixel array. A shape's logical
 * corners are first rounded to a half-open pixel rectangle, then cut to the image and the clip by
 * Visible, and only the pixels left are written. Outlines are decided from the uncut shape, so
 * clipping hides part of a figure without drawing a new border along the cut. The image is held by
 * reference and has to outlive the context.
 */
#include "render/raster_context.h"

#include <algorithm>
#include <cmath>

namespace wyrmeld {
namespace {

constexpr Colour kOutline{0, 0, 0};
constexpr Colour kFill{255, 255, 255};

// Rounds a device coordinate, held within a range that never overflows.
int DevicePixel(double coordinate)
{
    constexpr double kLimit = 1 << 24;
    // Written as a negation so that NaN is caught here and becomes the lower limit; lround has no
    // defined result for it.
    if (!(coordinate > -kLimit))
        return static_cast<int>(-kLimit);
    if (!(coordinate < kLimit))
        return static_cast<int>(kLimit);
    return static_cast<int>(std::lround(coordinate));
}

}  // namespace

// Both sizes are widened before multiplying, so the pixel count cannot overflow an int.
RasterImage::RasterImage(int width, int height, Colour background)
    : width(width),
      height(height),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background)
{}

RasterContext::RasterContext(RasterImage& image) : image_(image) {}

void RasterContext::SetLogicalSize(double width, double height)
{
    // A size of zero or less falls back to one pixel per unit instead of dividing by zero.
    scaleX_ = width > 0 ? image_.width / width : 1.0;
    scaleY_ = height > 0 ? image_.height / height : 1.0;
}

// As the window's painter maps a rectangle: each corner rounded on its own,
// so neighbouring rectangles meet without gaps at any scale.
RasterContext::PixelRect RasterContext::DeviceRect(double left, double top, double right, double bottom) const
{
    return {DevicePixel(left * scaleX_), DevicePixel(top * scaleY_), DevicePixel(right * scaleX_),
            DevicePixel(bottom * scaleY_)};
}

// The result may have right at or before left, or bottom at or before top, when nothing is
// visible; callers have to treat that as empty.
RasterContext::PixelRect RasterContext::Visible(PixelRect rect) const
{
    PixelRect visible{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, image_.width),
                      std::min(rect.bottom, image_.height)};
    if (clipped_) {
        visible.left = std::max(visible.left, clip_.left);
        visible.top = std::max(visible.top, clip_.top);
        visible.right = std::min(visible.right, clip_.right);
        visible.bottom = std::min(visible.bottom, clip_.bottom);
    }
    return visible;
}

void RasterContext::Put(int x, int y, Colour colour)
{
    const PixelRect visible = Visible({x, y, x + 1, y + 1});
    if (visible.left < visible.right && visible.top < visible.bottom)
        image_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width) + x] = colour;
}

void RasterContext::SetClip(double left, double top, double right, double bottom)
{
    // Stored in pixels under the present scale, so a later SetLogicalSize does not move the clip.
    clip_ = DeviceRect(left, top, right, bottom);
    clipped_ = true;
}

void RasterContext::ResetClip() { clipped_ = false; }

void RasterContext::FillRectangle(int left, int top, int right, int bottom, Colour colour)
{
    const PixelRect visible = Visible(DeviceRect(left, top, right, bottom));
    for (int y = visible.top; y < visible.bottom; ++y) {
        Colour* row = &image_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width)];
        // The max turns a reversed range into an empty one, which std::fill requires; without it a
        // rectangle lying wholly outside the clip could make it run past the end.
        std::fill(row + visible.left, row + std::max(visible.left, visible.right), colour);
    }
}

// The ellipse inscribed in the pixels of the rectangle, filled white inside a
// black outline one pixel wide: the outline is every pixel of the ellipse
// with a 4-neighbour outside it.
void RasterContext::Ellipse(int left, int top, int right, int bottom)
{
    PixelRect rect = DeviceRect(left, top, right, bottom);
    // Unlike FillRectangle, which draws nothing for reversed corners, the outlined shapes accept
    // them in either order.
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // Measured between pixel centres: a rectangle from 0 to 5 covers pixels 0 to 4 and has its
    // centre at 2, with radius 2.5.
    const double centreX = (rect.left + rect.right - 1) / 2.0;
    const double centreY = (rect.top + rect.bottom - 1) / 2.0;
    const double radiusX = std::max((rect.right - rect.left) / 2.0, 0.5);
    const double radiusY = std::max((rect.bottom - rect.top) / 2.0, 0.5);
    auto inside = [&](int x, int y) {
        const double dx = (x - centreX) / radiusX;
        const double dy = (y - centreY) / radiusY;
        // In that 5 by 5 case the corner (0, 0) gives 0.64 + 0.64 = 1.28 and stays out, while (1,
        // 0) gives 0.16 + 0.64 = 0.8 and is in.
        return dx * dx + dy * dy <= 1.0;
    };
    const PixelRect visible = Visible(rect);
    for (int y = visible.top; y < visible.bottom; ++y) {
        for (int x = visible.left; x < visible.right; ++x) {
            if (!inside(x, y))
                continue;
            // The neighbours are tested against the whole ellipse and not the visible part. (1, 0)
            // is outline because (1, -1) lies outside; (1, 1) has all four neighbours inside and
            // is filled.
            const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            Put(x, y, edge ? kOutline : kFill);
        }
    }
}

void RasterContext::OutlinedRectangle(double left, double top, double right, double bottom)
{
    PixelRect rect = DeviceRect(left, top, right, bottom);
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    const PixelRect visible = Visible(rect);
    for (int y = visible.top; y < visible.bottom; ++y) {
        for (int x = visible.left; x < visible.right; ++x) {
            // A box one or two pixels wide or high is all outline, as each of its pixels lies on
            // an edge.
            const bool edge = x == rect.left || x == rect.right - 1 || y == rect.top || y == rect.bottom - 1;
            // Written without a further bounds check, since x and y come from the visible
            // rectangle.
            image_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width) + x] =
                edge ? kOutline : kFill;
        }
    }
}

}  // namespace wyrmeld
