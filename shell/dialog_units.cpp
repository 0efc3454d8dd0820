#include "shell/dialog_units.h"

#include "resources/texts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <cstdint>

namespace wyrmeld {

int MulDiv(int number, int numerator, int denominator) {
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

DialogBaseUnits MeasureDialogFont(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int width = metrics.horizontalAdvance(letters);
  return DialogBaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

DialogUnits::DialogUnits(DialogBaseUnits base) : base(base) {}

int DialogUnits::X(int horizontalUnits) const { return MulDiv(horizontalUnits, base.averageCharacterWidth, 4); }

int DialogUnits::Y(int verticalUnits) const { return MulDiv(verticalUnits, base.characterHeight, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  return QRect(X(x), Y(y), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const { return QSize(X(width), Y(height)); }

QFont DialogFont(int pointSize) {
  QFont font;
  font.setFamilies(QStringList{Text(texts::kDialogFace), QStringLiteral("MS Gothic"),
                               QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"),
                               QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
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
