/*
 * Draws through QtDrawingContext into small grey images and reads the pixels back to pin down how
 * logical coordinates become device pixels. The drawing tests set a logical size, draw, and end
 * the context's block before they look at the image. Grey therefore means untouched, so a missing
 * fill can be told from a white one.
 */
#include "qt_drawing/qt_drawing_context.h"

#include <gtest/gtest.h>

#include <QImage>

namespace wyrmeld {
namespace {

constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;

// Format_RGB32 reports its pixels as opaque, which is why the colours above carry 0xFF as alpha
// and can be compared directly.
QImage Surface(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kGrey);
    return image;
}

TEST(QtDrawingContext, LogicalRectanglesMapEdgeByEdge)
{
    QImage image = Surface(390, 390);
    QtDrawingContext context(image);
    context.SetLogicalSize(500, 500);
    struct Case {
        double left, top, right, bottom;
        QRect device;
    };
    // The scale is 390 / 500 = 0.78, and each edge is rounded by itself before the size is taken.
    // For -10 to 2 the edges are -7.8 and 1.56, so -8 and 2 and a width of 10; scaling the width
    // alone would give 9.36 and so 9.
    const Case cases[] = {
        {0, 0, 500, 500, QRect(0, 0, 390, 390)},
        {13, 13, 28, 28, QRect(10, 10, 12, 12)},  // 10.14 .. 21.84: the robot square at (20, 20)
        {1, 1, 499, 499, QRect(1, 1, 388, 388)},  // 0.78 .. 389.22
        {-10, -10, 2, 2, QRect(-8, -8, 10, 10)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.left << "," << test.top << "-" << test.right << "," << test.bottom);
        EXPECT_EQ(context.DeviceRect(test.left, test.top, test.right, test.bottom), test.device);
    }
}

TEST(QtDrawingContext, ScalesWidthAndHeightIndependently)
{
    QImage image = Surface(100, 10);
    {
        QtDrawingContext context(image);
        context.SetLogicalSize(100, 100);
        // Across, the scale is 1 and 25 units stay 25 columns; down, it is 0.1 and 100 units fill
        // the ten rows.
        context.FillRectangle(0, 0, 25, 100, Colour{255, 0, 0});
    }
    for (int x = 0; x < 100; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.pixel(x, 0), x < 25 ? kRed : kGrey);
        EXPECT_EQ(image.pixel(x, 9), x < 25 ? kRed : kGrey);
    }
}

TEST(QtDrawingContext, EmptyArenaKeepsItsOutlineInside)
{
    QImage image = Surface(50, 40);
    {
        QtDrawingContext context(image);
        context.SetLogicalSize(500, 500);
        // The right and bottom edges map to 50 and 40, one past the last pixel, so the outline has
        // to fall on column 49 and row 39.
        context.OutlinedRectangle(0, 0, 500, 500);
    }
    for (const QPoint edge :
         {QPoint(0, 0), QPoint(49, 0), QPoint(0, 39), QPoint(49, 39), QPoint(25, 0), QPoint(49, 20)}) {
        SCOPED_TRACE(testing::Message() << edge.x() << "," << edge.y());
        EXPECT_EQ(image.pixel(edge), kBlack);
    }
    EXPECT_EQ(image.pixel(1, 1), kWhite);
    EXPECT_EQ(image.pixel(48, 38), kWhite);
}

TEST(QtDrawingContext, EllipseSpansItsRectangleWithARim)
{
    QImage image = Surface(40, 40);
    {
        QtDrawingContext context(image);
        context.SetLogicalSize(40, 40);
        // The right and bottom edges are exclusive: 10 to 31 covers pixels 10 to 30, which puts
        // the centre on pixel 20.
        context.Ellipse(10, 10, 31, 31);
    }
    EXPECT_EQ(image.pixel(10, 20), kBlack);
    EXPECT_EQ(image.pixel(30, 20), kBlack);
    EXPECT_EQ(image.pixel(20, 10), kBlack);
    EXPECT_EQ(image.pixel(20, 30), kBlack);
    EXPECT_EQ(image.pixel(20, 20), kWhite);
    EXPECT_EQ(image.pixel(9, 20), kGrey);
    EXPECT_EQ(image.pixel(31, 20), kGrey);
    EXPECT_EQ(image.pixel(11, 11), kGrey);  // outside the curve, inside the corner
}

TEST(QtDrawingContext, ClipCutsFiguresAtTheLogicalRectangle)
{
    QImage image = Surface(500, 500);
    {
        QtDrawingContext context(image);
        context.SetLogicalSize(500, 500);
        context.SetClip(1, 1, 499, 499);
        context.FillRectangle(-48, -48, 48, 48, Colour{255, 0, 0});
        context.FillRectangle(470, 470, 530, 530, Colour{255, 0, 0});
        context.ResetClip();
        // This pixel lies in row 0, which the clip excluded, so it turns red only once the clip is
        // gone.
        context.FillRectangle(250, 0, 251, 1, Colour{255, 0, 0});
    }
    EXPECT_EQ(image.pixel(0, 0), kGrey);
    EXPECT_EQ(image.pixel(0, 20), kGrey);
    EXPECT_EQ(image.pixel(1, 1), kRed);
    EXPECT_EQ(image.pixel(47, 47), kRed);
    EXPECT_EQ(image.pixel(48, 48), kGrey);
    EXPECT_EQ(image.pixel(498, 498), kRed);
    EXPECT_EQ(image.pixel(499, 499), kGrey);
    EXPECT_EQ(image.pixel(250, 0), kRed);  // after the reset, the edge is drawable again
}

TEST(QtDrawingContext, EmptyAndInvertedFillsDrawNothing)
{
    QImage image = Surface(10, 10);
    {
        QtDrawingContext context(image);
        context.SetLogicalSize(10, 10);
        context.FillRectangle(5, 5, 5, 9, Colour{255, 0, 0});
        // Inverted edges are not swapped: taken as 2 to 6, this fill would paint pixel (4, 4).
        context.FillRectangle(6, 6, 2, 2, Colour{255, 0, 0});
        context.FillRectangle(0, 0, 2147483647, 1, Colour{0, 0, 0});  // a huge gauge value: cut at the edge
    }
    EXPECT_EQ(image.pixel(5, 5), kGrey);
    EXPECT_EQ(image.pixel(4, 4), kGrey);
    EXPECT_EQ(image.pixel(9, 0), kBlack);
}

}  // namespace
}  // namespace wyrmeld
