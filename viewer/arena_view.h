#pragma once

#include <QImage>
#include <QWidget>

#include "replay/recorded_picture.h"

namespace wyrmeld {

// The arena: the picture of the battle's moment, drawn through the same
// painter as Tavrin's arena at the widget's size in device pixels, in the
// largest square the widget holds. Before the first event it shows Tavrin's
// plain grey.
class ArenaView final : public QWidget {
public:
    explicit ArenaView(QWidget* parent = nullptr);

    // Shows another picture (a copy is not kept: the picture is drawn now).
    void ShowPicture(const RecordedPicture& picture);
    // The square the arena takes in widget coordinates.
    QRect ArenaRect() const;
    // The last picture drawn, at device pixels.
    const QImage& Image() const { return image; }

    QSize sizeHint() const override { return {520, 520}; }
    QSize minimumSizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Redraw();

    RecordedPicture shown;
    QImage image;
};

}  // namespace wyrmeld
