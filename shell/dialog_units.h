#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace wyrmeld {

// a × b ÷ c rounded half away from zero, in 64 bits: the platform's rounding of dialog units.
int MulDiv(int number, int numerator, int denominator);

// The base units of a dialog font: its average character width and its height, in pixels.
struct DialogBaseUnits {
    int averageCharacterWidth = 0;
    int characterHeight = 0;
};

// Measures a font the way dialog layouts do: the average width over the 52 Latin letters,
// rounded, and the font's line height.
DialogBaseUnits MeasureDialogFont(const QFont& font);

// Converts dialog units into pixels: a horizontal unit is a quarter of the average character
// width, a vertical unit an eighth of the character height. A rectangle's position and size
// convert apart, as the platform's dialog manager does, so a control's size in pixels does
// not depend on where it stands.
class DialogUnits {
public:
    explicit DialogUnits(DialogBaseUnits base);

    int X(int horizontalUnits) const;
    int Y(int verticalUnits) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    DialogBaseUnits base;
};

// The dialog font of both programs: "ＭＳ ゴシック" of the given point size, with the system's
// Japanese Gothic fonts as fallbacks (VL Gothic first), hinted vertically only. The pixel height is rounded from the
// points the way the platform does at the screen's logical resolution.
QFont DialogFont(int pointSize);

}  // namespace wyrmeld
