#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace wyrmeld {

// A static control that timer events draw on (the arena frame, a gauge). It keeps the last
// picture drawn and shows it whenever the window repaints; until the first drawing it shows
// its plain colour.
class PictureControl final : public QWidget {
public:
    PictureControl(QColor plainColour, QWidget* parent);

    // The picture to draw on, the size of the control; made of the plain colour when there is
    // none yet (or the control changed size).
    QImage& Surface();
    // Shows the picture drawn on the surface at once.
    void ShowPicture();
    // The last picture shown, or null before the first.
    const QImage& Picture() const { return picture; }
    bool HasPicture() const { return !picture.isNull(); }
    QColor PlainColour() const { return plainColour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor plainColour;
    QImage picture;
};

}  // namespace wyrmeld
