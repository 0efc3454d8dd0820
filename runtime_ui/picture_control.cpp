/*
 * Keeps a picture that callers draw into through Surface and then show with ShowPicture, which
 * only schedules the repaint.
 */
#include "runtime_ui/picture_control.h"

#include <QPainter>

namespace wyrmeld {

PictureControl::PictureControl(QColor plainColour, QWidget* parent) : QWidget(parent), plainColour(plainColour)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& PictureControl::Surface()
{
    // A changed widget size discards the old drawing, so callers must draw the whole picture
    // again.
    if (picture.isNull() || picture.size() != size()) {
        picture = QImage(size(), QImage::Format_RGB32);
        picture.fill(plainColour);
    }
    return picture;
}

void PictureControl::ShowPicture() { update(); }

void PictureControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (picture.isNull()) {
        painter.fillRect(rect(), plainColour);
        return;
    }
    painter.drawImage(0, 0, picture);
}

}  // namespace wyrmeld
