/*
 * Checks the drawn icons pixel by pixel and the fixed texts of both programs. The icons come from
 * DrawIcon at 32 by 32 and from DrawSmallIcon at 16 by 16, with the program as a parameter because
 * the letters under the discs depend on it. Discs, bars and backgrounds are compared at exact
 * places; letters are checked by counting a colour inside a copied strip, which leaves their
 * precise shapes open.
 */
#include "resources/icons.h"
#include "resources/texts.h"

#include <gtest/gtest.h>

#include <QImage>

namespace wyrmeld {
namespace {

struct RobotIconCase {
    int iconId;
    QRgb square;
};

TEST(Icons, RobotIconsAreFilledSquaresOnBlack)
{
    const RobotIconCase cases[] = {
        {135, qRgb(128, 128, 128)}, {146, qRgb(0, 255, 0)}, {142, qRgb(0, 0, 255)}, {150, qRgb(128, 0, 128)}};
    for (const RobotIconCase& test : cases) {
        SCOPED_TRACE(test.iconId);
        const QImage icon = DrawIcon(test.iconId, Program::Runtime);
        ASSERT_EQ(icon.size(), QSize(32, 32));
        EXPECT_EQ(icon.pixel(16, 16), test.square);
        // A second point towards the lower left shows that the square is filled well beyond its
        // centre, while (3, 16) below must still be border.
        EXPECT_EQ(icon.pixel(8, 24), test.square);
        for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31), QPoint(3, 16)}) {
            EXPECT_EQ(icon.pixel(corner), qRgb(0, 0, 0));
        }
    }
}

TEST(Icons, RobotFourIsDarkerThanItsArenaMagenta)
{
    const QColor purple = RobotIconColour(4);
    EXPECT_LT(purple.red(), 255);
    // Magenta has full red and blue and no green; equal red and blue below 255 keep that hue and
    // only darken it.
    EXPECT_EQ(purple.red(), purple.blue());
    EXPECT_EQ(purple.green(), 0);
}

// Counts the pixels of one colour.
int CountPixels(const QImage& image, QRgb colour)
{
    // The comparison includes alpha, so a transparent pixel does not count as an opaque one of the
    // same colour.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

TEST(Icons, WinIconShowsYellowLettersOnGreen)
{
    const QImage icon = DrawIcon(kWinIcon, Program::Runtime);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.pixel(0, 0), kWinIconBackground);
    EXPECT_EQ(icon.pixel(16, 2), kWinIconBackground);
    EXPECT_EQ(icon.pixel(16, 29), kWinIconBackground);
    // The letters sit in the middle band and take a fair share of it.
    EXPECT_GT(CountPixels(icon.copy(0, 8, 32, 16), kWinIconLetters), 40);
    // Rows 0 to 6 hold no letter pixel; row 7 is left unchecked between this strip and the band
    // that starts at row 8.
    EXPECT_EQ(CountPixels(icon.copy(0, 0, 32, 7), kWinIconLetters), 0);
}

TEST(Icons, ProgramIconHasDiscsBarsAndTheProgramsLetters)
{
    for (Program program : {Program::Runtime, Program::Compiler}) {
        SCOPED_TRACE(static_cast<int>(program));
        const QImage icon = DrawIcon(kProgramIcon, program);
        ASSERT_EQ(icon.size(), QSize(32, 32));
        EXPECT_EQ(icon.pixel(0, 0), kProgramIconBackground);
        EXPECT_EQ(icon.pixel(31, 31), kProgramIconBackground);
        EXPECT_EQ(icon.pixel(6, 5), kProgramIconDiscs[0]);
        EXPECT_EQ(icon.pixel(16, 5), kProgramIconDiscs[1]);
        EXPECT_EQ(icon.pixel(25, 5), kProgramIconDiscs[2]);
        EXPECT_EQ(icon.pixel(16, 12), kProgramIconGreenBar);
        EXPECT_EQ(icon.pixel(16, 17), kProgramIconOliveBar);
    }
    EXPECT_EQ(ProgramIconLetters(Program::Runtime), QStringLiteral("TAV"));
    EXPECT_EQ(ProgramIconLetters(Program::Compiler), QStringLiteral("BEX"));
    // The letters are drawn: the lower parts of the two icons differ.
    const QImage runtime = DrawIcon(kProgramIcon, Program::Runtime).copy(0, 20, 32, 12);
    const QImage compiler = DrawIcon(kProgramIcon, Program::Compiler).copy(0, 20, 32, 12);
    EXPECT_NE(runtime, compiler);
    EXPECT_GT(CountPixels(runtime, kProgramIconBackground), 0);
    // Together with the line above: the strip of 384 pixels has some background but not only
    // background, so something is drawn on it.
    EXPECT_LT(CountPixels(runtime, kProgramIconBackground), 32 * 12);
}

// The sixteen colours of the standard icon palette.
bool IsPaletteColour(QRgb pixel)
{
    // The entries are opaque and a pixel has to match one exactly, so a blended edge from
    // smoothing counts as a stray colour.
    static constexpr QRgb kPalette[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                          0xFF008080, 0xFF808080, 0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                          0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    for (QRgb colour : kPalette) {
        if (pixel == colour) {
            return true;
        }
    }
    return false;
}

TEST(Icons, ProgramIconAndItsSmallFormUseSixteenColours)
{
    for (Program program : {Program::Runtime, Program::Compiler}) {
        SCOPED_TRACE(static_cast<int>(program));
        const QImage large = DrawIcon(kProgramIcon, program);
        const QImage small = DrawSmallIcon(kProgramIcon, program);
        ASSERT_EQ(small.size(), QSize(16, 16));
        for (const QImage* form : {&large, &small}) {
            SCOPED_TRACE(form->width());
            // Counting first gives one failure with a total in place of up to 1024 separate ones
            // for the large form.
            int strays = 0;
            for (int y = 0; y < form->height(); ++y) {
                for (int x = 0; x < form->width(); ++x) {
                    strays += IsPaletteColour(form->pixel(x, y)) ? 0 : 1;
                }
            }
            EXPECT_EQ(strays, 0);
        }
        // The small form keeps the discs and the bars.
        EXPECT_EQ(small.pixel(0, 0), kProgramIconBackground);
        EXPECT_GT(CountPixels(small, kProgramIconGreenBar), 0);
        EXPECT_GT(CountPixels(small, kProgramIconOliveBar), 0);
        for (QRgb disc : kProgramIconDiscs) {
            // Only rows 0 to 4 are counted, because the letters lower down reuse the disc colours
            // and could satisfy the check without any disc.
            EXPECT_GT(CountPixels(small.copy(0, 0, 16, 5), disc), 0);
        }
    }
}

TEST(Icons, SmallProgramIconIsDrawnForSixteenPixels)
{
    const QImage runtime = DrawSmallIcon(kProgramIcon, Program::Runtime);
    const QImage compiler = DrawSmallIcon(kProgramIcon, Program::Compiler);
    for (const QImage* icon : {&runtime, &compiler}) {
        SCOPED_TRACE(icon == &runtime ? "runtime" : "compiler");
        ASSERT_EQ(icon->size(), QSize(16, 16));
        // Three round discs, each apart from the next by a white column.
        const int discLeft[3] = {1, 6, 11};
        for (int index = 0; index < 3; ++index) {
            SCOPED_TRACE(index);
            // With left edges 1, 6 and 11 and a width of 4, the discs cover columns 1 to 4, 6 to 9
            // and 11 to 14. Each 4 by 4 cell holds 12 coloured pixels, 16 less the four corners.
            const QImage disc = icon->copy(discLeft[index], 1, 4, 4);
            EXPECT_EQ(CountPixels(disc, kProgramIconDiscs[index]), 12);
            for (const QPoint corner : {QPoint(0, 0), QPoint(3, 0), QPoint(0, 3), QPoint(3, 3)}) {
                EXPECT_EQ(disc.pixel(corner), kProgramIconBackground);
            }
        }
        // The columns between and beside the discs, over rows 0 to 5, so six pixels each.
        for (int x : {0, 5, 10, 15}) {
            EXPECT_EQ(CountPixels(icon->copy(x, 0, 1, 6), kProgramIconBackground), 6) << "column " << x;
        }
        // Two bars with a white row between them, the green one twice as high.
        struct Row {
            int y;
            QRgb colour;
        };
        const Row rows[] = {{5, kProgramIconBackground}, {6, kProgramIconGreenBar}, {7, kProgramIconGreenBar},
                            {8, kProgramIconBackground}, {9, kProgramIconOliveBar}, {10, kProgramIconBackground}};
        for (const Row& row : rows) {
            // Columns 1 to 14 are measured, the span from the first disc to the last.
            EXPECT_EQ(CountPixels(icon->copy(1, row.y, 14, 1), row.colour), 14) << "row " << row.y;
        }
        // Each capital in its disc's colour, under its disc, on white.
        for (int index = 0; index < 3; ++index) {
            SCOPED_TRACE(index);
            const QImage letter = icon->copy(discLeft[index], 11, 4, 5);
            const int drawn = CountPixels(letter, kProgramIconDiscs[index]);
            EXPECT_GE(drawn, 8);
            // A letter cell has 4 * 5 = 20 pixels; letter colour and background reaching 20
            // together leave no room for a blended pixel.
            EXPECT_EQ(drawn + CountPixels(letter, kProgramIconBackground), 20);
        }
    }
    EXPECT_NE(runtime.copy(0, 11, 16, 5), compiler.copy(0, 11, 16, 5));
}

TEST(Icons, UnknownNumberGivesAnEmptyPicture)
{
    // A number without an icon gives a transparent picture of the usual size, not a null image.
    const QImage icon = DrawIcon(999, Program::Runtime);
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 0);
}

TEST(Texts, ProgramStrings)
{
    // The ampersand marks A as the shortcut letter in Qt, so it belongs to the menu text.
    EXPECT_EQ(AboutEntryText(Program::Runtime), QStringLiteral("バージョン情報(Tavrin) (&A)..."));
    EXPECT_EQ(AboutEntryText(Program::Compiler), QStringLiteral("バージョン情報(Bexcal) (&A)..."));
    EXPECT_EQ(Text(texts::kTimerShortage), QStringLiteral("Not enough timers available for this window."));
    EXPECT_EQ(Text(texts::kTimerShortageCaption), QStringLiteral("MDI:Bounce"));
    // The runtime's name in lower case is also the prefix of its warnings on standard error.
    EXPECT_EQ(ExecutableName(Program::Runtime), QStringLiteral("tavrin"));
    EXPECT_EQ(ExecutableName(Program::Compiler), QStringLiteral("bexcal"));
}

}  // namespace
}  // namespace wyrmeld
