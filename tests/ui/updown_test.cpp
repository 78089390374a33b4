// The up-down spinner on its own: stepping by its arrows with wrap, clamping of assigned
// positions, only the left button stepping, and the step taken before the mouse-down signal.

#include "updown.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using Arrow = UpDown::Arrow;

// One spinner in a shown window, so that the mouse can be used on it.
struct SpinnerWindow {
    // The window owns the spinner as its child, so the spinner is not deleted here. The handler
    // captures this, so the object must stay at one address while the spinner can still signal.
    explicit SpinnerWindow(Qt::Orientation orientation, int minimum, int maximum, bool wrap)
    {
        spinner = new UpDown(orientation, &window);
        // The long side lies along the arrows: 25 wide when they are side by side, 17 wide and 25
        // high when they are stacked.
        spinner->setGeometry(orientation == Qt::Horizontal ? QRect(10, 10, 25, 17) : QRect(10, 10, 17, 25));
        spinner->setRange(minimum, maximum);
        spinner->setWrap(wrap);
        QObject::connect(spinner, &UpDown::mouseDown,
                         [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
                             // The position is read while the signal is being handled, not after
                             // the press, which is what lets a test tell whether the step came
                             // first.
                             seen.push_back({button, spinner->position()});
                         });
        window.resize(60, 60);
        window.show();
    }
    // Clicks the middle of the arrow's own rectangle, so the tests do not depend on where the
    // arrow is drawn.
    void press(Arrow arrow, Qt::MouseButton button)
    {
        QTest::mousePress(spinner, button, Qt::NoModifier, spinner->arrowRect(arrow).center());
        QTest::mouseRelease(spinner, button, Qt::NoModifier, spinner->arrowRect(arrow).center());
    }

    struct Press {
        Qt::MouseButton button;
        int position; // as the mouse-down handler read it
    };
    QWidget window;
    UpDown *spinner = nullptr;
    std::vector<Press> seen;
};

struct ArrowCase {
    const char *name;
    Qt::Orientation orientation;
    int minimum, maximum;
    bool wrap;
    // Must lie within minimum and maximum, or setPosition() would clamp it and the press would
    // begin elsewhere.
    int start;
    Arrow arrow;
    Qt::MouseButton button;
    int after;
};

// The wrap rows press at an end of the range: raising from 7 in 1 to 7 gives 1, and lowering from
// 1 gives 7. Without wrap the position stays at the end, as 10 does in 1 to 10.
const ArrowCase ArrowCases[] = {
    {"RightArrowRaises", Qt::Horizontal, 1, 7, true, 3, Arrow::Raise, Qt::LeftButton, 4},
    {"LeftArrowLowers", Qt::Horizontal, 1, 7, true, 3, Arrow::Lower, Qt::LeftButton, 2},
    {"RightArrowWrapsToFirst", Qt::Horizontal, 1, 7, true, 7, Arrow::Raise, Qt::LeftButton, 1},
    {"LeftArrowWrapsToLast", Qt::Horizontal, 1, 7, true, 1, Arrow::Lower, Qt::LeftButton, 7},
    {"UpperArrowRaises", Qt::Vertical, 1, 10, true, 5, Arrow::Raise, Qt::LeftButton, 6},
    {"LowerArrowLowers", Qt::Vertical, 1, 10, true, 5, Arrow::Lower, Qt::LeftButton, 4},
    {"UpperArrowWrapsToFirst", Qt::Vertical, 1, 10, true, 10, Arrow::Raise, Qt::LeftButton, 1},
    {"LowerArrowWrapsToLast", Qt::Vertical, 1, 10, true, 1, Arrow::Lower, Qt::LeftButton, 10},
    {"WithoutWrapStopsAtLast", Qt::Vertical, 1, 10, false, 10, Arrow::Raise, Qt::LeftButton, 10},
    {"WithoutWrapStopsAtFirst", Qt::Horizontal, 1, 7, false, 1, Arrow::Lower, Qt::LeftButton, 1},
    {"RightButtonDoesNotStep", Qt::Horizontal, 1, 7, true, 3, Arrow::Raise, Qt::RightButton, 3},
    {"MiddleButtonDoesNotStep", Qt::Vertical, 1, 10, true, 10, Arrow::Raise, Qt::MiddleButton, 10},
};

class UpDownArrowTest : public ::testing::TestWithParam<ArrowCase> {};

// The handler must run for the right and middle buttons too, although they do not step: with the
// right button at 3 it reads 3. A single entry in seen also shows that neither setPosition() nor
// the release sends the signal.
TEST_P(UpDownArrowTest, OnePressOneStepBeforeMouseDown)
{
    const ArrowCase &c = GetParam();
    SpinnerWindow w(c.orientation, c.minimum, c.maximum, c.wrap);
    w.spinner->setPosition(c.start);
    w.press(c.arrow, c.button);
    EXPECT_EQ(w.spinner->position(), c.after);
    // The handler ran once, after the step, and learnt which button it was.
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_EQ(w.seen[0].button, c.button);
    EXPECT_EQ(w.seen[0].position, c.after);
}

INSTANTIATE_TEST_SUITE_P(Arrows, UpDownArrowTest, ::testing::ValuesIn(ArrowCases),
                         [](const ::testing::TestParamInfo<ArrowCase> &info) {
                             return std::string(info.param.name);
                         });

// From 5, four presses give 6 and 7, then wrap to 1 and go on to 2.
TEST(UpDownTest, RepeatedPressesWalkRoundTheRange)
{
    SpinnerWindow w(Qt::Horizontal, 1, 7, true);
    w.spinner->setPosition(5);
    std::vector<int> walked;
    for (int i = 0; i < 4; ++i) {
        w.press(Arrow::Raise, Qt::LeftButton);
        walked.push_back(w.spinner->position());
    }
    EXPECT_EQ(walked, (std::vector<int>{6, 7, 1, 2}));
}

// Wrap applies to the arrows, not to assigned values: with wrap on, 8 becomes 7 rather than 1, and
// 0 becomes 1 rather than 7.
TEST(UpDownTest, AssignedPositionsAreClampedToTheRange)
{
    struct Case {
        int assigned;
        int kept;
    };
    UpDown spinner(Qt::Horizontal);
    spinner.setRange(1, 7);
    spinner.setWrap(true);
    for (const Case &c :
         {Case{0, 1}, Case{-5, 1}, Case{8, 7}, Case{1000, 7}, Case{4, 4}, Case{1, 1}, Case{7, 7}}) {
        SCOPED_TRACE(c.assigned);
        // Goes back to the middle first, so a position left by the previous case cannot pass for
        // the result: 8 and 1000 both end at 7.
        spinner.setPosition(4);
        spinner.setPosition(c.assigned);
        EXPECT_EQ(spinner.position(), c.kept);
    }
}

// Setting a range clamps the current position at once: 9 becomes 7 in 1 to 7, then 5 in 3 to 5.
// Later assignments obey the new range, so 1 becomes 3.
TEST(UpDownTest, NarrowedRangeKeepsThePositionInside)
{
    UpDown spinner(Qt::Vertical);
    spinner.setRange(1, 10);
    spinner.setPosition(9);
    spinner.setRange(1, 7);
    EXPECT_EQ(spinner.position(), 7);
    spinner.setRange(3, 5);
    EXPECT_EQ(spinner.position(), 5);
    spinner.setPosition(1);
    EXPECT_EQ(spinner.position(), 3);
}

// Lower is the left or the bottom half, Raise the right or the top one. The points lie near the
// ends, 2 and 22 of 25, so the exact middle is left open. Points outside the control, such as x =
// 30 or y = -1, belong to no arrow.
TEST(UpDownTest, ArrowsSplitTheControlInHalves)
{
    UpDown horizontal(Qt::Horizontal);
    horizontal.resize(25, 17);
    EXPECT_EQ(horizontal.arrowAt({2, 8}), Arrow::Lower);
    EXPECT_EQ(horizontal.arrowAt({22, 8}), Arrow::Raise);
    EXPECT_EQ(horizontal.arrowAt({30, 8}), Arrow::None);

    UpDown vertical(Qt::Vertical);
    vertical.resize(17, 25);
    EXPECT_EQ(vertical.arrowAt({8, 2}), Arrow::Raise);
    EXPECT_EQ(vertical.arrowAt({8, 22}), Arrow::Lower);
    EXPECT_EQ(vertical.arrowAt({8, -1}), Arrow::None);
}

} // namespace
