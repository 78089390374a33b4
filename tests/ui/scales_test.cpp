// Timebase and sensitivity read from the spinners into the scope record and the labels.

#include "text_label.h"
#include "ui_fixture.h"
#include "updown.h"

#include <cstring>

namespace {

class ScalesTest : public WindowTest {};

struct TimeBaseCase {
    int position;
    int timeBase;
    int sweepSamples;
    int sampleStep;
    double scaleX;
    const char *label;
};

const TimeBaseCase TimeBaseSteps[] = {
    {1, 100, 1000, -5, 1.0, "100"},      {2, 200, 1000, -5, 0.5, "200"},  {3, 500, 1000, -5, 0.2, "500"},
    {4, 1000, 1000, 1, 1.0, "1000"},     {5, 2000, 1000, 1, 0.5, "2000"}, {6, 5000, 10000, 10, 2.0, "5000"},
    {7, 10000, 10000, 10, 1.0, "10000"},
};

TEST_F(ScalesTest, EveryTimeBaseStepSetsItsRow)
{
    // Walk the steps downwards so that each one changes every field it sets.
    for (auto it = std::rbegin(TimeBaseSteps); it != std::rend(TimeBaseSteps); ++it) {
        const TimeBaseCase &step = *it;
        SCOPED_TRACE(step.position);
        control<UpDown>(*window, "timeBaseSpinner")->setPosition(step.position);
        window->readTimeBaseStep();
        EXPECT_EQ(scope.timeBase, step.timeBase);
        EXPECT_EQ(scope.sweepSamples, step.sweepSamples);
        EXPECT_EQ(scope.sampleStep, step.sampleStep);
        EXPECT_EQ(scope.scaleX, step.scaleX);
        EXPECT_EQ(control<TextLabel>(*window, "timeBaseLabel")->text(), QLatin1String(step.label));
    }
}

TEST_F(ScalesTest, ScaleXOfFiveHundredIsTheDoubleNearestToOneFifth)
{
    control<UpDown>(*window, "timeBaseSpinner")->setPosition(3);
    window->readTimeBaseStep();
    std::uint64_t bits = 0;
    std::memcpy(&bits, &scope.scaleX, sizeof bits);
    EXPECT_EQ(bits, 0x3FC999999999999AULL);
}

// Positions that are no step, as a spinner with a wider range would give them: only the low 8 bits
// count, and a position outside the steps keeps the field but still rewrites the label (and
// re-applies the timebase's derived scale).
struct OutOfRangeCase {
    int position;
    int expected; // the field after the read
};

TEST_F(ScalesTest, TimeBaseOutsideTheStepsIsKeptAndReapplied)
{
    const OutOfRangeCase cases[] = {{0, 2000},   {8, 2000},       {255, 2000},
                                    {256, 2000}, {256 + 4, 1000}, {512 + 7, 10000}};
    control<UpDown>(*window, "timeBaseSpinner")->setRange(0, 600);
    for (const OutOfRangeCase &c : cases) {
        SCOPED_TRACE(c.position);
        scope.timeBase = 2000;
        scope.sweepSamples = 7;
        scope.sampleStep = 7;
        scope.scaleX = 7.0;
        control<TextLabel>(*window, "timeBaseLabel")->setText(QStringLiteral("?"));
        control<UpDown>(*window, "timeBaseSpinner")->setPosition(c.position);
        ASSERT_EQ(control<UpDown>(*window, "timeBaseSpinner")->position(), c.position);
        window->readTimeBaseStep();
        EXPECT_EQ(scope.timeBase, c.expected);
        EXPECT_EQ(control<TextLabel>(*window, "timeBaseLabel")->text(), QString::number(c.expected));
        EXPECT_NE(scope.sweepSamples, 7) << "derived scale not re-applied";
        EXPECT_NE(scope.sampleStep, 7);
        EXPECT_NE(scope.scaleX, 7.0);
    }
}

TEST_F(ScalesTest, ApplyingATimeBaseShowsAnyValueButDerivesOnlyFromTheSteps)
{
    scope.sweepSamples = 7;
    scope.sampleStep = 7;
    scope.scaleX = 7.0;
    scope.timeBase = 300;
    window->applyTimeBase();
    EXPECT_EQ(control<TextLabel>(*window, "timeBaseLabel")->text(), QStringLiteral("300"));
    EXPECT_EQ(scope.sweepSamples, 7);
    EXPECT_EQ(scope.sampleStep, 7);
    EXPECT_EQ(scope.scaleX, 7.0);

    scope.timeBase = 5000;
    window->applyTimeBase();
    EXPECT_EQ(control<TextLabel>(*window, "timeBaseLabel")->text(), QStringLiteral("5000"));
    EXPECT_EQ(scope.sweepSamples, 10000);
    EXPECT_EQ(scope.sampleStep, 10);
    EXPECT_EQ(scope.scaleX, 2.0);
}

// The wide value labels grow to their text instead of cutting it off.
TEST_F(ScalesTest, WideValuesFitTheirLabels)
{
    control<UpDown>(*window, "timeBaseSpinner")->setPosition(7);
    window->readTimeBaseStep();
    window->readDividerA();
    for (TextLabel *label :
         {control<TextLabel>(*window, "timeBaseLabel"), control<TextLabel>(*window, "dividerALabel")}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    EXPECT_LE(control<TextLabel>(*window, "timeBaseLabel")->geometry().right(),
              control<TextLabel>(*window, "timeBaseUnit")->x())
        << "runs into the unit label";
}

const int Dividers[] = {1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

TEST_F(ScalesTest, EverySensitivityStepOfEachChannel)
{
    struct Channel {
        const char *name;
        UpDown *spinner;
        void (ScopeWindow::*read)();
        std::int32_t *divider;
        std::int32_t *other;
        TextLabel *label;
    };
    const Channel channels[] = {
        {"A", control<UpDown>(*window, "sensitivityASpinner"), &ScopeWindow::readDividerA, &scope.dividerA,
         &scope.dividerB, control<TextLabel>(*window, "dividerALabel")},
        {"B", control<UpDown>(*window, "sensitivityBSpinner"), &ScopeWindow::readDividerB, &scope.dividerB,
         &scope.dividerA, control<TextLabel>(*window, "dividerBLabel")},
    };
    for (const Channel &channel : channels) {
        for (int position = 10; position >= 1; --position) {
            SCOPED_TRACE(std::string(channel.name) + " at " + std::to_string(position));
            *channel.other = -1;
            channel.spinner->setPosition(position);
            (window.get()->*channel.read)();
            EXPECT_EQ(*channel.divider, Dividers[position - 1]);
            EXPECT_EQ(channel.label->text(), QString::number(Dividers[position - 1]));
            EXPECT_EQ(*channel.other, -1) << "the other channel changed";
        }
    }
}

TEST_F(ScalesTest, DividerOutsideTheStepsIsKeptAndLabelRewritten)
{
    const OutOfRangeCase cases[] = {{0, 50}, {11, 50}, {256, 50}, {256 + 10, 1}, {256 + 1, 1000}};
    control<UpDown>(*window, "sensitivityASpinner")->setRange(0, 600);
    control<UpDown>(*window, "sensitivityBSpinner")->setRange(0, 600);
    for (const OutOfRangeCase &c : cases) {
        SCOPED_TRACE(c.position);
        scope.dividerA = 50;
        scope.dividerB = 50;
        control<TextLabel>(*window, "dividerALabel")->setText(QStringLiteral("?"));
        control<TextLabel>(*window, "dividerBLabel")->setText(QStringLiteral("?"));
        control<UpDown>(*window, "sensitivityASpinner")->setPosition(c.position);
        control<UpDown>(*window, "sensitivityBSpinner")->setPosition(c.position);
        window->readDividerA();
        window->readDividerB();
        EXPECT_EQ(scope.dividerA, c.expected);
        EXPECT_EQ(scope.dividerB, c.expected);
        EXPECT_EQ(control<TextLabel>(*window, "dividerALabel")->text(), QString::number(c.expected));
        EXPECT_EQ(control<TextLabel>(*window, "dividerBLabel")->text(), QString::number(c.expected));
    }
}

} // namespace
