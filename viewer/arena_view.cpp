/*
 * Paints a recorded picture in the middle of a widget, from an image kept between paints.
 * ShowPicture and a resize rebuild the image by replaying the kept picture, and painting copies
 * it. ArenaRect gives the square to both, so that drawing and painting agree on its size.
 */
#include "viewer/arena_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "qt_drawing/qt_drawing_context.h"

namespace wyrmeld {
namespace {

const QColor kArenaPlain(128, 128, 128);

}  // namespace

ArenaView::ArenaView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("arena"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRect ArenaView::ArenaRect() const
{
    // A 700 by 500 widget gives a 500 square at (100, 0). The minimum of 1 keeps the image valid
    // when the widget has no area.
    const int side = std::max(1, std::min(width(), height()));
    return QRect((width() - side) / 2, (height() - side) / 2, side, side);
}

void ArenaView::ShowPicture(const RecordedPicture& picture)
{
    shown = picture;
    Redraw();
    update();
}

void ArenaView::Redraw()
{
    // Drawn at device pixels, so that a scaled screen gets sharp figures
    // instead of a stretched 500-pixel picture.
    const qreal ratio = devicePixelRatioF();
    const int side = std::max(1, static_cast<int>(std::lround(ArenaRect().width() * ratio)));
    image = QImage(side, side, QImage::Format_RGB32);
    image.fill(kArenaPlain);
    if (!shown.Empty()) {
        QtDrawingContext context(image);
        shown.DrawOnto(context);
    }
    // Set only after drawing, so that the replay works in plain pixels and the painter later shows
    // the image at widget size.
    image.setDevicePixelRatio(ratio);
}

void ArenaView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Redraw();
}

void ArenaView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The pixel ratio can change without a resize, as on a move to another screen: a 500 pixel
    // image at ratio 2 covers 250, not 500, and is redrawn.
    if (image.isNull() || std::lround(image.width() / devicePixelRatioF()) != ArenaRect().width()) {
        Redraw();
    }
    painter.drawImage(ArenaRect().topLeft(), image);
}

}  // namespace wyrmeld
