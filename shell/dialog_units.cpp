#include "shell/dialog_units.h"

#include "resources/texts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <cstdint>

namespace wyrmeld {

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0) {
        return -1;
    }
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (product < 0 ? -product : product);
    const std::int64_t divisor = denominator < 0 ? -denominator : denominator;
    const std::int64_t quotient = (magnitude + half) / divisor;
    return static_cast<int>(negative ? -quotient : quotient);
}

DialogBaseUnits MeasureDialogFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(letters);
    return DialogBaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

DialogUnits::DialogUnits(DialogBaseUnits base) : base(base) {}

int DialogUnits::X(int horizontalUnits) const { return MulDiv(horizontalUnits, base.averageCharacterWidth, 4); }

int DialogUnits::Y(int verticalUnits) const { return MulDiv(verticalUnits, base.characterHeight, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }

QSize DialogUnits::Size(int width, int height) const { return QSize(X(width), Y(height)); }

QFont DialogFont(int pointSize)
{
    QFont font;
    // Without the dialog face, VL Gothic comes first: at 12 and 13 pixels its period is a dot
    // standing clear of the baseline (IPAGothic's reads as a comma there), and its line height
    // at 9 points is the dialog face's 12 pixels, so the dialogs keep their size.
    font.setFamilies(QStringList{Text(texts::kDialogFace), QStringLiteral("MS Gothic"), QStringLiteral("VL Gothic"),
                                 QStringLiteral("VL ゴシック"), QStringLiteral("IPAGothic"),
                                 QStringLiteral("IPAゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
                                 QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    // Vertical hinting only, whatever the desktop asks for: heights snap to whole pixels, so small
    // marks stay crisp, while the advances stay the font's own, and with them the dialog units.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    int dotsPerInch = 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int logical = static_cast<int>(screen->logicalDotsPerInchY() + 0.5);
        if (logical > 0) {
            dotsPerInch = logical;
        }
    }
    font.setPixelSize(MulDiv(pointSize, dotsPerInch, 72));
    return font;
}

}  // namespace wyrmeld
