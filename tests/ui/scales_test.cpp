// Timebase and sensitivity read from the spinners into the scope record and the labels.

#include "text_label.h"
#include "ui_fixture.h"
#include "updown.h"

#include <cstring>

namespace {

class ScalesTest : public FormTest {};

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
        form->UpDown1()->setPosition(step.position);
        form->ReadTimeBaseStep();
        EXPECT_EQ(Scope.TimeBase, step.timeBase);
        EXPECT_EQ(Scope.SweepSamples, step.sweepSamples);
        EXPECT_EQ(Scope.SampleStep, step.sampleStep);
        EXPECT_EQ(Scope.ScaleX, step.scaleX);
        EXPECT_EQ(form->Label6()->text(), QLatin1String(step.label));
    }
}

TEST_F(ScalesTest, ScaleXOfFiveHundredIsTheDoubleNearestToOneFifth)
{
    form->UpDown1()->setPosition(3);
    form->ReadTimeBaseStep();
    std::uint64_t bits = 0;
    std::memcpy(&bits, &Scope.ScaleX, sizeof bits);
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
    form->UpDown1()->setRange(0, 600);
    for (const OutOfRangeCase &c : cases) {
        SCOPED_TRACE(c.position);
        Scope.TimeBase = 2000;
        Scope.SweepSamples = 7;
        Scope.SampleStep = 7;
        Scope.ScaleX = 7.0;
        form->Label6()->setText(QStringLiteral("?"));
        form->UpDown1()->setPosition(c.position);
        ASSERT_EQ(form->UpDown1()->position(), c.position);
        form->ReadTimeBaseStep();
        EXPECT_EQ(Scope.TimeBase, c.expected);
        EXPECT_EQ(form->Label6()->text(), QString::number(c.expected));
        EXPECT_NE(Scope.SweepSamples, 7) << "derived scale not re-applied";
        EXPECT_NE(Scope.SampleStep, 7);
        EXPECT_NE(Scope.ScaleX, 7.0);
    }
}

TEST_F(ScalesTest, ApplyTimeBaseShowsAnyValueButDerivesOnlyFromTheSteps)
{
    Scope.SweepSamples = 7;
    Scope.SampleStep = 7;
    Scope.ScaleX = 7.0;
    Scope.TimeBase = 300;
    form->ApplyTimeBase();
    EXPECT_EQ(form->Label6()->text(), QStringLiteral("300"));
    EXPECT_EQ(Scope.SweepSamples, 7);
    EXPECT_EQ(Scope.SampleStep, 7);
    EXPECT_EQ(Scope.ScaleX, 7.0);

    Scope.TimeBase = 5000;
    form->ApplyTimeBase();
    EXPECT_EQ(form->Label6()->text(), QStringLiteral("5000"));
    EXPECT_EQ(Scope.SweepSamples, 10000);
    EXPECT_EQ(Scope.SampleStep, 10);
    EXPECT_EQ(Scope.ScaleX, 2.0);
}

// The wide value labels grow to their text instead of cutting it off.
TEST_F(ScalesTest, WideValuesFitTheirLabels)
{
    form->UpDown1()->setPosition(7);
    form->ReadTimeBaseStep();
    form->ReadDividerA();
    for (TextLabel *label : {form->Label6(), form->Label9()}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    EXPECT_LE(form->Label6()->geometry().right(), form->Label4()->x()) << "runs into the unit label";
}

const int Dividers[] = {1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

TEST_F(ScalesTest, EverySensitivityStepOfEachChannel)
{
    struct Channel {
        const char *name;
        UpDown *spinner;
        void (TForm2::*read)();
        std::int32_t *divider;
        std::int32_t *other;
        TextLabel *label;
    };
    const Channel channels[] = {
        {"A", form->UpDown2(), &TForm2::ReadDividerA, &Scope.DividerA, &Scope.DividerB, form->Label9()},
        {"B", form->UpDown3(), &TForm2::ReadDividerB, &Scope.DividerB, &Scope.DividerA, form->Label10()},
    };
    for (const Channel &channel : channels) {
        for (int position = 10; position >= 1; --position) {
            SCOPED_TRACE(std::string(channel.name) + " at " + std::to_string(position));
            *channel.other = -1;
            channel.spinner->setPosition(position);
            (form.get()->*channel.read)();
            EXPECT_EQ(*channel.divider, Dividers[position - 1]);
            EXPECT_EQ(channel.label->text(), QString::number(Dividers[position - 1]));
            EXPECT_EQ(*channel.other, -1) << "the other channel changed";
        }
    }
}

TEST_F(ScalesTest, DividerOutsideTheStepsIsKeptAndLabelRewritten)
{
    const OutOfRangeCase cases[] = {{0, 50}, {11, 50}, {256, 50}, {256 + 10, 1}, {256 + 1, 1000}};
    form->UpDown2()->setRange(0, 600);
    form->UpDown3()->setRange(0, 600);
    for (const OutOfRangeCase &c : cases) {
        SCOPED_TRACE(c.position);
        Scope.DividerA = 50;
        Scope.DividerB = 50;
        form->Label9()->setText(QStringLiteral("?"));
        form->Label10()->setText(QStringLiteral("?"));
        form->UpDown2()->setPosition(c.position);
        form->UpDown3()->setPosition(c.position);
        form->ReadDividerA();
        form->ReadDividerB();
        EXPECT_EQ(Scope.DividerA, c.expected);
        EXPECT_EQ(Scope.DividerB, c.expected);
        EXPECT_EQ(form->Label9()->text(), QString::number(c.expected));
        EXPECT_EQ(form->Label10()->text(), QString::number(c.expected));
    }
}

} // namespace
