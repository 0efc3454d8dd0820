/*
 * Draws filled rectangles, ellipses and outlined boxes onto a QImage through one QPainter, after
 * scaling logical coordinates to device pixels. The shapes and the clip go through DeviceRect,
 * which uses the scale in force at the time of the call, so SetLogicalSize has to come before the
 * drawing it should affect. The pen and brush are set once, at construction, and the outlined
 * shapes rely on them staying as they are.
 */
#include "qt_drawing/qt_drawing_context.h"

#include <QColor>
#include <QPen>

#include <cmath>
#include <limits>

namespace wyrmeld {
namespace {

// Rounds a device coordinate, held within a range that QRect can carry without overflow.
int DevicePixel(double coordinate)
{
    constexpr double kLimit = 1 << 24;
    // The negated test also catches NaN, which fails the comparison and so becomes the lower limit
    // instead of reaching lround.
    if (!(coordinate > -kLimit)) {
        return static_cast<int>(-kLimit);
    }
    if (!(coordinate < kLimit)) {
        return static_cast<int>(kLimit);
    }
    return static_cast<int>(std::lround(coordinate));
}

}  // namespace

QtDrawingContext::QtDrawingContext(QImage& surface)
    : painter(&surface), surfaceWidth(surface.width()), surfaceHeight(surface.height())
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    UseOutlineAndFill();
}

void QtDrawingContext::SetLogicalSize(double width, double height)
{
    scaleX = width > 0 ? surfaceWidth / width : 1.0;
    scaleY = height > 0 ? surfaceHeight / height : 1.0;
}

QRect QtDrawingContext::DeviceRect(double left, double top, double right, double bottom) const
{
    const int deviceLeft = DevicePixel(left * scaleX);
    const int deviceTop = DevicePixel(top * scaleY);
    const int deviceRight = DevicePixel(right * scaleX);
    const int deviceBottom = DevicePixel(bottom * scaleY);
    // QRect's corners are inclusive, hence the minus one: at scale 1.5, logical 10 to 15 gives
    // edges 15 and 23 (22.5 rounded up) and covers pixels 15 to 22, so a neighbour starting at 15
    // begins at pixel 23.
    return QRect(QPoint(deviceLeft, deviceTop), QPoint(deviceRight - 1, deviceBottom - 1));
}

void QtDrawingContext::SetClip(double left, double top, double right, double bottom)
{
    painter.setClipRect(DeviceRect(left, top, right, bottom));
}

void QtDrawingContext::ResetClip() { painter.setClipping(false); }

void QtDrawingContext::FillRectangle(int left, int top, int right, int bottom, Colour colour)
{
    const QRect device = DeviceRect(left, top, right, bottom);
    // A rectangle that rounds to no pixels, or whose edges are reversed, draws nothing.
    if (device.isEmpty()) {
        return;
    }
    painter.fillRect(device, QColor(colour.red, colour.green, colour.blue));
}

void QtDrawingContext::Ellipse(int left, int top, int right, int bottom)
{
    const QRect device = DeviceRect(left, top, right, bottom).normalized();
    // The outline covers the rectangle's edge pixels, so the shape spans exactly its rectangle.
    painter.drawEllipse(device.adjusted(0, 0, -1, -1));
}

void QtDrawingContext::OutlinedRectangle(double left, double top, double right, double bottom)
{
    const QRect device = DeviceRect(left, top, right, bottom).normalized();
    painter.drawRect(device.adjusted(0, 0, -1, -1));
}

void QtDrawingContext::UseOutlineAndFill()
{
    QPen outline(QColor(0, 0, 0));
    outline.setWidth(0);  // one pixel, whatever the mapping
    painter.setPen(outline);
    painter.setBrush(QColor(255, 255, 255));
}

}  // namespace wyrmeld
