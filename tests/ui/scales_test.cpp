// Timebase and sensitivity read from the spinners into the settings and the labels that show them.

#include "scales.h"
#include "text_label.h"
#include "ui_fixture.h"
#include "updown.h"

namespace {

// Finds the spinners and labels by object name in the fixture's window. Each test sets a spinner's
// position, calls the window's read method itself, then compares the stored setting and the
// label's text with the step table or with a listed value.
class ScalesTest : public WindowTest {
protected:
    UpDown *timeBaseSpinner() const { return control<UpDown>(*window, "timeBaseSpinner"); }
    TextLabel *timeBaseLabel() const { return control<TextLabel>(*window, "timeBaseLabel"); }
    UpDown *sensitivitySpinner(Channel c) const
    {
        return control<UpDown>(*window, c == Channel::A ? "sensitivityASpinner" : "sensitivityBSpinner");
    }
    TextLabel *dividerLabel(Channel c) const
    {
        return control<TextLabel>(*window, c == Channel::A ? "dividerALabel" : "dividerBLabel");
    }
};

TEST_F(ScalesTest, EveryTimeBaseStepIsReadIntoTheSettingsAndItsLabel)
{
    // The result of timeBaseAt is dereferenced unchecked below, so each position from 1 to
    // TimeBasePositions has to be a step.
    for (int position = TimeBasePositions; position >= 1; --position) {
        SCOPED_TRACE(position);
        timeBaseSpinner()->setPosition(position);
        window->readTimeBaseStep();
        EXPECT_EQ(settings().timeBase, *timeBaseAt(position));
        EXPECT_EQ(timeBaseLabel()->text(), QString::number(*timeBaseAt(position)));
    }
}

// Positions that are no step, as a spinner with a wider range would give them: only the low 8 bits
// count, and a position outside the steps keeps the value but still rewrites its label.
struct OutOfRangeCase {
    // Set on the spinner as it stands, so it may be above 255: 256 + 4 is 260, whose low 8 bits
    // are 4, the step of 1000.
    int position;
    int expected; // the value after the read
};

TEST_F(ScalesTest, TimeBaseOutsideTheStepsIsKeptAndShownAgain)
{
    // clang-format off
    const OutOfRangeCase cases[] = {{0, 2000}, {8, 2000}, {255, 2000}, {256, 2000}, {256 + 4, 1000}, {512 + 7, 10000}};
    // clang-format on
    timeBaseSpinner()->setRange(0, 600);
    for (const OutOfRangeCase &c : cases) {
        SCOPED_TRACE(c.position);
        // Position 5 puts 2000 back before each case. A kept value is then known, and the 1000
        // read in one case can't carry over into the next.
        timeBaseSpinner()->setPosition(5);
        window->readTimeBaseStep();
        ASSERT_EQ(settings().timeBase, 2000);
        // A kept value would leave the right text in place, so the label is spoiled first: only a
        // real rewrite brings 2000 back.
        timeBaseLabel()->setText(QStringLiteral("?"));
        timeBaseSpinner()->setPosition(c.position);
        // Had the spinner limited the position to its range, the case would silently test another
        // number.
        ASSERT_EQ(timeBaseSpinner()->position(), c.position);
        window->readTimeBaseStep();
        EXPECT_EQ(settings().timeBase, c.expected);
        EXPECT_EQ(timeBaseLabel()->text(), QString::number(c.expected));
    }
}

// The wide value labels grow to their text instead of cutting it off.
TEST_F(ScalesTest, WideValuesFitTheirLabels)
{
    // Position 7 is the step of 10000, a five-digit text.
    timeBaseSpinner()->setPosition(7);
    window->readTimeBaseStep();
    window->readDivider(Channel::A);
    for (TextLabel *label : {timeBaseLabel(), dividerLabel(Channel::A)}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    EXPECT_LE(timeBaseLabel()->geometry().right(), control<TextLabel>(*window, "timeBaseUnit")->x())
        << "runs into the unit label";
}

TEST_F(ScalesTest, EverySensitivityStepOfEachChannelLeavesTheOtherAlone)
{
    for (const Channel channel : BothChannels) {
        const Channel other = channel == Channel::A ? Channel::B : Channel::A;
        for (int position = DividerPositions; position >= 1; --position) {
            SCOPED_TRACE(std::to_string(int(channel)) + " at " + std::to_string(position));
            // Copies, not references: they must hold the state from before the read for the
            // comparison below.
            const ChannelSettings otherBefore = window->settings().channel(other);
            const QString otherLabel = dividerLabel(other)->text();
            sensitivitySpinner(channel)->setPosition(position);
            window->readDivider(channel);
            // The loop variable hides the fixture's method of the same name, hence this->.
            EXPECT_EQ(this->channel(channel).divider, *dividerAt(position));
            EXPECT_EQ(this->channel(channel).dividerText, QString::number(*dividerAt(position)));
            EXPECT_EQ(dividerLabel(channel)->text(), QString::number(*dividerAt(position)));
            EXPECT_EQ(window->settings().channel(other), otherBefore) << "the other channel changed";
            EXPECT_EQ(dividerLabel(other)->text(), otherLabel);
        }
    }
}

TEST_F(ScalesTest, DividerOutsideTheStepsIsKeptAndLabelRewritten)
{
    // clang-format off
    const OutOfRangeCase cases[] = {{0, 50}, {11, 50}, {256, 50}, {256 + 10, 1}, {256 + 1, 1000}};
    // clang-format on
    for (const Channel channel : BothChannels)
        sensitivitySpinner(channel)->setRange(0, 600);
    // Position 5 gives 50 and is the value kept for 0, 11 and 256. 256 + 10 reads as step 10,
    // divider 1, and 256 + 1 as step 1, divider 1000.
    for (const OutOfRangeCase &c : cases) {
        SCOPED_TRACE(c.position);
        for (const Channel channel : BothChannels) {
            sensitivitySpinner(channel)->setPosition(5);
            window->readDivider(channel);
            ASSERT_EQ(this->channel(channel).divider, 50);
            // Spoiled for the same reason as the time base label: an untouched label would already
            // read 50.
            dividerLabel(channel)->setText(QStringLiteral("?"));
            sensitivitySpinner(channel)->setPosition(c.position);
            window->readDivider(channel);
            EXPECT_EQ(this->channel(channel).divider, c.expected);
            EXPECT_EQ(dividerLabel(channel)->text(), QString::number(c.expected));
        }
    }
}

} // namespace
