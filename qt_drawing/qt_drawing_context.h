#pragma once

#include "world/drawing_context.h"

#include <QImage>
#include <QPainter>
#include <QRect>

namespace wyrmeld {

// Draws the arena's and the gauges' primitives onto a control's picture. A logical rectangle
// becomes device pixels edge by edge, each edge rounded to the nearest pixel, the way the
// platform maps logical units onto a client area; a filled rectangle then covers
// left <= x < right, and outlined shapes keep their outline inside that rectangle. The
// context lives for one drawing step, like a device context.
class QtDrawingContext final : public DrawingContext {
public:
    explicit QtDrawingContext(QImage& surface);

    void SetLogicalSize(double width, double height) override;
    void SetClip(double left, double top, double right, double bottom) override;
    void ResetClip() override;
    void FillRectangle(int left, int top, int right, int bottom, Colour colour) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void OutlinedRectangle(double left, double top, double right, double bottom) override;

    // The device rectangle of a logical rectangle under the current logical size.
    QRect DeviceRect(double left, double top, double right, double bottom) const;

private:
    void UseOutlineAndFill();

    QPainter painter;
    double surfaceWidth;
    double surfaceHeight;
    double scaleX = 1.0;
    double scaleY = 1.0;
};

}  // namespace wyrmeld
