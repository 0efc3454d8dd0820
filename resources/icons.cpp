#include "resources/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <initializer_list>
#include <span>
#include <vector>

namespace wyrmeld {
namespace {

// One stroke of a letter, in a unit box (x to the right, y downward).
using Stroke = std::vector<QPointF>;

// Letters are drawn as strokes rather than from a font so that the icons look the same on
// every machine and can be produced at build time without a window system.
std::vector<Stroke> LetterStrokes(QChar letter)
{
    switch (letter.unicode()) {
    case 'A':
        return {{{0, 1}, {0.5, 0}, {1, 1}}, {{0.22, 0.62}, {0.78, 0.62}}};
    case 'B':
        return {{{0, 0}, {0, 1}, {0.75, 1}, {1, 0.85}, {1, 0.65}, {0.75, 0.5}, {0, 0.5}},
                {{0, 0}, {0.7, 0}, {0.92, 0.13}, {0.92, 0.37}, {0.75, 0.5}}};
    case 'E':
        return {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {{0, 0.5}, {0.75, 0.5}}};
    case 'I':
        return {{{0.5, 0}, {0.5, 1}}, {{0.15, 0}, {0.85, 0}}, {{0.15, 1}, {0.85, 1}}};
    case 'N':
        return {{{0, 1}, {0, 0}, {1, 1}, {1, 0}}};
    case 'T':
        return {{{0, 0}, {1, 0}}, {{0.5, 0}, {0.5, 1}}};
    case 'V':
        return {{{0, 0}, {0.5, 1}, {1, 0}}};
    case 'W':
        return {{{0, 0}, {0.22, 1}, {0.5, 0.3}, {0.78, 1}, {1, 0}}};
    case 'X':
        return {{{0, 0}, {1, 1}}, {{1, 0}, {0, 1}}};
    default:
        return {};
    }
}

// Draws one letter inside the box, keeping the pen inside it.
void DrawLetter(QPainter& painter, QChar letter, const QRectF& box, const QColor& colour, double penWidth)
{
    QPen pen(colour, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = box.adjusted(penWidth / 2, penWidth / 2, -penWidth / 2, -penWidth / 2);
    for (const Stroke& stroke : LetterStrokes(letter)) {
        QPainterPath path;
        for (std::size_t index = 0; index < stroke.size(); ++index) {
            const QPointF point(inner.left() + stroke[index].x() * inner.width(),
                                inner.top() + stroke[index].y() * inner.height());
            if (index == 0) {
                path.moveTo(point);
                continue;
            }
            path.lineTo(point);
        }
        painter.drawPath(path);
    }
}

QImage BlankIcon(QRgb fill)
{
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// On white: three discs, a green and an olive bar, and three capitals in the discs' colours.
// Drawn without antialiasing: the program icon keeps to the sixteen colours of the palette.
QImage DrawProgramIcon(const QString& letters)
{
    QImage image = BlankIcon(kProgramIconBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (int index = 0; index < 3; ++index) {
        painter.setBrush(QColor::fromRgb(kProgramIconDiscs[index]));
        painter.drawEllipse(QRectF(3 + index * 9.5, 2, 7, 7));
    }
    painter.fillRect(QRect(2, 11, 28, 4), QColor::fromRgb(kProgramIconGreenBar));
    painter.fillRect(QRect(2, 16, 28, 3), QColor::fromRgb(kProgramIconOliveBar));
    for (int index = 0; index < 3 && index < letters.size(); ++index) {
        DrawLetter(painter, letters[index], QRectF(2 + index * 10, 21, 8, 9), QColor::fromRgb(kProgramIconDiscs[index]),
                   1.6);
    }
    return image;
}

// The program icon drawn for 16 pixels, pixel by pixel: halving the 32-pixel picture merges
// the two bars and turns the discs into blobs. Three round discs of four pixels with a column
// of white between them, the green bar two rows high, a white row, the olive bar one row high,
// and the three capitals as four by five pixel letters under their discs.
constexpr int kSmallIconSize = kIconSize / 2;
constexpr int kSmallColumns[3] = {1, 6, 11};  // left edges of the discs and the letters
constexpr int kSmallDiscTop = 1;
constexpr int kSmallGreenBarTop = 6;
constexpr int kSmallGreenBarRows = 2;
constexpr int kSmallOliveBarTop = 9;
constexpr int kSmallLetterTop = 11;

constexpr const char* kSmallDisc[4] = {".##.", "####", "####", ".##."};

// A capital as five rows of four pixels; '#' is drawn.
std::span<const char* const> SmallLetterRows(QChar letter)
{
    static constexpr const char* kA[5] = {".##.", "#..#", "####", "#..#", "#..#"};
    static constexpr const char* kB[5] = {"###.", "#..#", "###.", "#..#", "###."};
    static constexpr const char* kE[5] = {"####", "#...", "###.", "#...", "####"};
    static constexpr const char* kT[5] = {"####", ".##.", ".##.", ".##.", ".##."};
    static constexpr const char* kV[5] = {"#..#", "#..#", "#..#", ".##.", ".##."};
    static constexpr const char* kX[5] = {"#..#", "#..#", ".##.", "#..#", "#..#"};
    switch (letter.unicode()) {
    case 'A':
        return kA;
    case 'B':
        return kB;
    case 'E':
        return kE;
    case 'T':
        return kT;
    case 'V':
        return kV;
    case 'X':
        return kX;
    default:
        return {};
    }
}

void SetPixels(QImage& image, int left, int top, std::span<const char* const> rows, QRgb colour)
{
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        for (int column = 0; rows[static_cast<std::size_t>(row)][column] != '\0'; ++column) {
            if (rows[static_cast<std::size_t>(row)][column] == '#') {
                image.setPixel(left + column, top + row, colour);
            }
        }
    }
}

QImage DrawSmallProgramIcon(const QString& letters)
{
    QImage image(kSmallIconSize, kSmallIconSize, QImage::Format_ARGB32);
    image.fill(kProgramIconBackground);
    for (int index = 0; index < 3; ++index) {
        SetPixels(image, kSmallColumns[index], kSmallDiscTop, kSmallDisc, kProgramIconDiscs[index]);
    }
    for (int x = 1; x < kSmallIconSize - 1; ++x) {
        for (int row = 0; row < kSmallGreenBarRows; ++row) {
            image.setPixel(x, kSmallGreenBarTop + row, kProgramIconGreenBar);
        }
        image.setPixel(x, kSmallOliveBarTop, kProgramIconOliveBar);
    }
    for (int index = 0; index < 3 && index < letters.size(); ++index) {
        SetPixels(image, kSmallColumns[index], kSmallLetterTop, SmallLetterRows(letters[index]),
                  kProgramIconDiscs[index]);
    }
    return image;
}

// The robot's colour as a filled square on black.
QImage DrawRobotIcon(int robotNumber)
{
    QImage image = BlankIcon(0xFF000000);
    QPainter painter(&image);
    painter.fillRect(QRect(6, 6, 20, 20), RobotIconColour(robotNumber));
    return image;
}

QImage DrawWinIcon()
{
    QImage image = BlankIcon(kWinIconBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QString word = QStringLiteral("WIN");
    const QRectF boxes[3] = {QRectF(1, 9, 12, 14), QRectF(14, 9, 5, 14), QRectF(20, 9, 11, 14)};
    for (int index = 0; index < 3; ++index) {
        DrawLetter(painter, word[index], boxes[index], QColor::fromRgb(kWinIconLetters), 2.0);
    }
    return image;
}

}  // namespace

QColor RobotIconColour(int robotNumber)
{
    switch (robotNumber) {
    case 1:
        return QColor(128, 128, 128);
    case 2:
        return QColor(0, 255, 0);
    case 3:
        return QColor(0, 0, 255);
    case 4:
        return QColor(128, 0, 128);
    default:
        return QColor(0, 0, 0);
    }
}

QString ProgramIconLetters(Program program)
{
    return program == Program::Runtime ? QStringLiteral("TAV") : QStringLiteral("BEX");
}

QImage DrawViewerIcon(int size)
{
    const QString letters = QStringLiteral("VWR");
    return size <= kIconSize / 2 ? DrawSmallProgramIcon(letters) : DrawProgramIcon(letters);
}

QImage DrawIcon(int iconId, Program program)
{
    if (iconId == kProgramIcon) {
        return DrawProgramIcon(ProgramIconLetters(program));
    }
    if (iconId == kWinIcon) {
        return DrawWinIcon();
    }
    for (int index = 0; index < 4; ++index) {
        if (kRobotIcons[index] == iconId) {
            return DrawRobotIcon(index + 1);
        }
    }
    return BlankIcon(0x00000000);
}

QImage DrawSmallIcon(int iconId, Program program)
{
    if (iconId == kProgramIcon) {
        return DrawSmallProgramIcon(ProgramIconLetters(program));
    }
    // The other icons are plain shapes: every other pixel keeps them whole and unblended.
    return DrawIcon(iconId, program)
        .scaled(kIconSize / 2, kIconSize / 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QIcon MakeIcon(int iconId, Program program)
{
    QIcon icon(QPixmap::fromImage(DrawIcon(iconId, program)));
    if (iconId == kProgramIcon) {
        icon.addPixmap(QPixmap::fromImage(DrawSmallIcon(iconId, program)));
    }
    return icon;
}

}  // namespace wyrmeld
