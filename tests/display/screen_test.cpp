/*
 * Draws lines, rectangles and text on in-memory screens and reads the pixels back. Colours, font
 * and pen position are state that a drawing call takes from the calls before it, and a line also
 * moves the position to its end. Lines stop short of their end pixel and rectangles short of their
 * right and bottom bounds; clipping at the screen's edges must not change what remains visible. A
 * new screen is expected to be black, so a black pixel counts as untouched.
 */
#include "screen.h"

#include <gtest/gtest.h>

namespace {
// Unlike each other and the black ground, so a pixel's colour tells whether outline, fill or
// nothing reached it.
constexpr QRgb Pen = qRgb(255, 0, 0);
constexpr QRgb Brush = qRgb(0, 0, 255);
} // namespace

TEST(Screen, LineToLeavesOutItsEndPixel)
{
    struct Case {
        int x0, y0, x1, y1;
        int drawnX, drawnY; // a pixel of the line
    };
    // The shallow line is checked at 27,9 because 27 / 3 is exactly 9. Its real last pixel, at x =
    // 29, has y = 9.67 and would make the check depend on rounding.
    const Case cases[] = {
        {2, 5, 10, 5, 9, 5},   // horizontal
        {7, 1, 7, 20, 7, 19},  // vertical
        {10, 10, 4, 4, 5, 5},  // diagonal, drawn backwards
        {0, 0, 30, 10, 27, 9}, // shallow
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        Screen screen(40, 30);
        screen.setPenColor(Pen);
        screen.moveTo(c.x0, c.y0);
        screen.lineTo(c.x1, c.y1);
        EXPECT_EQ(screen.pixel(c.x0, c.y0), Pen) << "start pixel";
        EXPECT_EQ(screen.pixel(c.drawnX, c.drawnY), Pen) << "last pixel before the end";
        EXPECT_EQ(screen.pixel(c.x1, c.y1), ScreenColor::Black) << "end pixel";
    }
}

TEST(Screen, PolylineDrawsEachSharedVertexOnceAndMovesThePen)
{
    Screen screen(20, 20);
    screen.setPenColor(Pen);
    screen.moveTo(1, 1);
    screen.lineTo(5, 1);
    // The first line leaves out 5,1 and this one starts there, so the corner is drawn by the
    // second line alone. Without the moved pen position the row would have a gap at x = 5.
    screen.lineTo(5, 6);
    for (int x = 1; x <= 5; ++x)
        EXPECT_EQ(screen.pixel(x, 1), Pen) << x;
    EXPECT_EQ(screen.pixel(5, 5), Pen);
    EXPECT_EQ(screen.pixel(5, 6), ScreenColor::Black);

    Screen empty(20, 20);
    empty.setPenColor(Pen);
    empty.moveTo(3, 3);
    empty.lineTo(3, 3);
    EXPECT_EQ(empty.pixel(3, 3), ScreenColor::Black) << "a line to the current position draws nothing";
}

TEST(Screen, DrawingOutsideIsClipped)
{
    Screen screen(20, 10);
    screen.setPenColor(Pen);
    screen.moveTo(-50, 4);
    screen.lineTo(70, 4);
    for (int x = 0; x < 20; ++x)
        ASSERT_EQ(screen.pixel(x, 4), Pen) << x;
    screen.moveTo(-5, -5);
    screen.lineTo(-30000, 40000); // wholly outside: nothing, no fault
    screen.setBrushColor(Brush);
    // The outline would lie at -10 and 99, off the 20 by 10 screen, so both corners must show the
    // brush.
    screen.drawRectangle(-10, -10, 100, 100);
    EXPECT_EQ(screen.pixel(0, 0), Brush) << "the outline lies outside; the inside is filled";
    EXPECT_EQ(screen.pixel(19, 9), Brush);
}

TEST(Screen, ALineFromFarOutsideDrawsItsVisiblePartWholly)
{
    // A loud signal at a high sensitivity joins samples tens of thousands of pixels apart.
    Screen screen(20, 30);
    screen.setPenColor(Pen);
    screen.moveTo(5, -40000);
    // The line is steep, so each row holds one pixel. At row 15 it is 40015 / 80000 of the way
    // down: x = 5 + 2 * 0.5002, which rounds to 6.
    screen.lineTo(7, 40000);
    for (int y = 0; y < 30; ++y) {
        int drawn = 0;
        for (int x = 0; x < 20; ++x)
            drawn += screen.pixel(x, y) == Pen;
        EXPECT_EQ(drawn, 1) << "row " << y;
    }
    EXPECT_EQ(screen.pixel(6, 15), Pen) << "the middle of the line is the middle of its columns";

    Screen shallow(20, 30);
    shallow.setPenColor(Pen);
    shallow.moveTo(-30000, 29);
    shallow.lineTo(30000, 0);
    // Only the count is checked: the visible part runs close to y = 14.5, where the choice between
    // rows 14 and 15 is a matter of rounding.
    for (int x = 0; x < 20; ++x) {
        int drawn = 0;
        for (int y = 0; y < 30; ++y)
            drawn += shallow.pixel(x, y) == Pen;
        EXPECT_EQ(drawn, 1) << "column " << x;
    }
}

TEST(Screen, RectangleOutlinesWithThePenAndFillsWithTheBrush)
{
    Screen screen(12, 12);
    screen.setPenColor(Pen);
    screen.setBrushColor(Brush);
    screen.drawRectangle(2, 3, 7, 8); // pixels x 2..6, y 3..7
    for (int x = 2; x <= 6; ++x) {
        EXPECT_EQ(screen.pixel(x, 3), Pen);
        EXPECT_EQ(screen.pixel(x, 7), Pen);
    }
    for (int y = 3; y <= 7; ++y) {
        EXPECT_EQ(screen.pixel(2, y), Pen);
        EXPECT_EQ(screen.pixel(6, y), Pen);
    }
    for (int y = 4; y <= 6; ++y)
        for (int x = 3; x <= 5; ++x)
            EXPECT_EQ(screen.pixel(x, y), Brush);
    // Column 7 and row 8 are the bounds passed to the call and must stay untouched.
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(screen.pixel(7, y), ScreenColor::Black);
        EXPECT_EQ(screen.pixel(1, y), ScreenColor::Black);
    }
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(screen.pixel(x, 8), ScreenColor::Black);
}

TEST(Screen, ARectangleCutByTheEdgesKeepsEveryVisiblePixelOfItsOutlineAndInside)
{
    struct Box {
        int x1, y1, x2, y2;
    };
    // Cut on each side in turn, on all sides, wholly inside, and one pixel high or wide.
    const Box boxes[] = {{-4, 2, 6, 8}, {3, -5, 9, 7}, {4, 2, 20, 8}, {2, 3, 9, 30}, {-3, -3, 15, 13},
                         {1, 1, 11, 9}, {2, 4, 9, 5},  {5, 1, 6, 9},  {-2, 0, 14, 2}};
    for (const Box &b : boxes) {
        Screen screen(12, 10);
        screen.setPenColor(Pen);
        screen.setBrushColor(Brush);
        screen.drawRectangle(b.x1, b.y1, b.x2, b.y2);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool in = x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2;
                // Edges come from the uncut box. For the box from -4,2 to 6,8 the left edge is off
                // the screen, so column 0 shows the brush in rows 3 to 6; outlining the box after
                // cutting it would put the pen there. A box one pixel high or wide is all edge.
                const bool edge = x == b.x1 || x == b.x2 - 1 || y == b.y1 || y == b.y2 - 1;
                const QRgb expected = !in ? ScreenColor::Black : edge ? Pen : Brush;
                ASSERT_EQ(screen.pixel(x, y), expected)
                    << "box " << b.x1 << ',' << b.y1 << ',' << b.x2 << ',' << b.y2 << " at " << x << ',' << y;
            }
        }
    }
}

TEST(Screen, TextOutFillsItsCellWithTheBrushAndDrawsInTheFontColour)
{
    Screen screen(200, 60);
    screen.setFontPointSize(12);
    screen.setPenColor(ScreenColor::Gray);
    for (int y = 0; y < 60; ++y) { // a gray ground that the cell must cover
        screen.moveTo(0, y);
        // The end pixel is left out, so the line must run to 200 to cover the last column, 199.
        screen.lineTo(200, y);
    }
    screen.setBrushColor(ScreenColor::Black);
    screen.setFontColor(ScreenColor::Lime);
    const QString text = QStringLiteral("  617.0 мВ");
    screen.drawText(10, 10, text);

    const int w = screen.textWidth(text);
    const int h = screen.textHeight();
    EXPECT_GE(h, 14) << "12 points at 96 dpi";
    EXPECT_GT(w, 40);
    int ink = 0;
    for (int y = 10; y < 10 + h; ++y)
        for (int x = 10; x < 10 + w; ++x) {
            const QRgb c = screen.pixel(x, y);
            // Just two colours are allowed, so glyph edges must not be blended with the ground.
            ASSERT_TRUE(c == ScreenColor::Black || c == ScreenColor::Lime) << x << "," << y;
            ink += c == ScreenColor::Lime;
        }
    EXPECT_GT(ink, 30) << "the glyphs are drawn";
    // The cell is exactly w by h: its neighbours to the left, right and below keep the gray.
    EXPECT_EQ(screen.pixel(9, 10), ScreenColor::Gray);
    EXPECT_EQ(screen.pixel(10 + w, 10), ScreenColor::Gray);
    EXPECT_EQ(screen.pixel(10, 10 + h), ScreenColor::Gray);
}

TEST(Screen, ATwinStartsAsTheScreenAndDrawsAloneOnItsOwnPixels)
{
    Screen screen(200, 60);
    screen.setFontPointSize(12);
    screen.setPenColor(Pen);
    screen.setBrushColor(Brush);
    screen.setFontColor(ScreenColor::Lime);
    screen.drawRectangle(0, 0, 200, 60);
    screen.moveTo(5, 5);
    const QImage before = screen.toRgb32();

    const std::unique_ptr<Screen> twin = screen.twin();
    EXPECT_EQ(twin->image(), before);
    // The same drawing on each, from the pen position and with the colours and face the twin was
    // made with: a character the screen had not drawn yet too.
    for (Screen *s : {&screen, twin.get()}) {
        s->lineTo(150, 40);
        s->drawText(20, 20, u"-12.5 мВ Ж");
    }
    // Equal images alone would also result if neither screen had drawn anything; the comparison
    // with the earlier picture rules that out.
    EXPECT_EQ(twin->image(), screen.image());
    EXPECT_NE(twin->image(), before);

    // Drawing on the twin leaves the screen's pixels alone.
    const QImage drawn = screen.toRgb32();
    twin->setBrushColor(ScreenColor::Black);
    twin->drawRectangle(0, 0, 200, 60);
    EXPECT_EQ(screen.image(), drawn);
    // An inside pixel, since the twin's outline is still drawn with the red pen.
    EXPECT_EQ(twin->pixel(100, 30), ScreenColor::Black);
}
