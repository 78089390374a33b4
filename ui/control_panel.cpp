/*
 * Lays out the panel's two group boxes and translates raw widget signals into the panel's own. The
 * constructor builds the controls first and connects them last; from then on user actions leave as
 * signals, while the window pushes values in through the setters and show methods. Both channels
 * share one code path: controls(channel) selects the set of pointers that buildChannelRow fills
 * and the later methods use. Spinner positions and the texts beside them are independent here, so
 * a caller that changes one has to update the other itself.
 */
#include "control_panel.h"

#include "control_makers.h"
#include "scales.h"
#include "widgets/text_label.h"
#include "widgets/updown.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QSlider>
#include <QToolButton>

// connectControls dereferences the pointers that the two build methods assign, so it has to run
// last. This order also keeps the sliders' starting values from emitting anything through the
// panel.
ControlPanel::ControlPanel(QWidget *parent) : QFrame(parent)
{
    // These coordinates are relative to the panel's parent; the group boxes below are placed
    // relative to the panel, and the controls relative to their group box.
    makePanelFrame(this, "controlPanel", {0, 304, 417, 105});
    buildChannelsGroup();
    buildTimeBaseGroup();
    connectControls();
}

void ControlPanel::buildChannelsGroup()
{
    m_channelsGroup =
        makeGroupBox(this, "channelsGroup", {8, 8, 241, 89}, QStringLiteral("Y"), Face::Bold, Navy);
    // The three captions share y = 72, below both rows, and serve as column headings for channels
    // A and B together.
    m_channelCaption = makeLabel(m_channelsGroup, "channelCaption", {8, 72, 19, 13}, QStringLiteral("Кан"),
                                 Face::Regular, Navy);
    m_dividerCaption = makeLabel(m_channelsGroup, "dividerCaption", {38, 72, 50, 13},
                                 QStringLiteral("Делитель"), Face::Regular, Navy);
    m_verticalOffsetCaption = makeLabel(m_channelsGroup, "verticalOffsetCaption", {100, 72, 125, 13},
                                        QStringLiteral("Смещение по вертикали"), Face::Regular, Navy);
    buildChannelRow(Channel::A);
    buildChannelRow(Channel::B);
    // The switch sits in row B, in the gap between the letter, which is laid out up to x = 17, and
    // the spinner at x = 40. Row A leaves that gap empty. A new check box is unchecked, so channel
    // B starts as off.
    m_channelBSwitch = placed(new QCheckBox(m_channelsGroup), "channelBSwitch", {20, 48, 17, 17});
    m_channelBSwitch->setToolTip(QStringLiteral("Канал включить/выключить"));
}

// One channel's row: its letter, sensitivity spinner, divider label, offset slider and zero button.
// The rows differ in place, colour and wording only.
void ControlPanel::buildChannelRow(Channel channel)
{
    // Texts are kept as UTF-8 char pointers and become QStrings only when a control is made, hence
    // the fromUtf8 calls below. The order of the table's entries must match indexOf(channel).
    struct Row {
        int y;
        QColor colour;
        const char *letterName, *spinnerName, *dividerName, *sliderName, *zeroName;
        const char *letter, *sensitivityHint, *divider, *dividerHint, *offsetHint, *zeroHint;
        int dividerWidth;
    };
    // The zero button's hint of channel B names it with the Latin letter; the others use Cyrillic.
    // clang-format off
    static const PerChannel<Row> rows{{
        {16, Green, "channelALabel", "sensitivityASpinner", "dividerALabel", "offsetASlider", "zeroOffsetAButton",
         "А", "Чувствительность А (вертик. стрелки)", "L9", "Делитель по к. А", "Смещение по к. А",
         "Ноль смещения по к. А (0)", 15},
        {48, Maroon, "channelBLabel", "sensitivityBSpinner", "dividerBLabel", "offsetBSlider", "zeroOffsetBButton",
         "В", "Чувствительность В (вертик. стрелки)", "L10", "Делитель по к. В", "Смещение по к. В",
         "Ноль смещения по к. B (0)", 22},
    }};
    // clang-format on
    const Row &row = rows[indexOf(channel)];
    // A reference into m_channelControls, so the assignments below fill the panel's own record for
    // this channel.
    ChannelControls &c = controls(channel);
    c.letterLabel = makeLabel(m_channelsGroup, row.letterName, {8, row.y, 9, 13},
                              QString::fromUtf8(row.letter), Face::Bold, row.colour);
    // The spinner is 25 pixels high against the label's 13, so it starts 4 pixels higher to sit
    // roughly centred on the text. For channel B that gives y = 44 to 69, just clear of the
    // captions at 72.
    c.sensitivitySpinner =
        makeSpinner(m_channelsGroup, row.spinnerName, {40, row.y - 4, 17, 25}, Qt::Vertical, DividerPositions,
                    QString::fromUtf8(row.sensitivityHint));
    c.dividerLabel = makeLabel(m_channelsGroup, row.dividerName, {64, row.y, row.dividerWidth, 13},
                               QString::fromUtf8(row.divider), Face::Bold, row.colour);
    c.dividerLabel->setToolTip(QString::fromUtf8(row.dividerHint));
    // Vertical offsets start at position 1, the horizontal one at 0. On a fresh panel
    // setOffsetPosition(channel, 0) therefore emits offsetMoved, while setting 1 emits nothing.
    c.offsetSlider = makeSlider(m_channelsGroup, row.sliderName, {96, row.y, 105, 20},
                                QString::fromUtf8(row.offsetHint), 1);
    c.zeroOffsetButton =
        makeTextButton(m_channelsGroup, row.zeroName, {208, row.y, 23, 22}, QStringLiteral("0"),
                       QString::fromUtf8(row.zeroHint), Face::Bold, row.colour);
}

void ControlPanel::buildTimeBaseGroup()
{
    m_timeBaseGroup =
        makeGroupBox(this, "timeBaseGroup", {256, 8, 153, 89}, QStringLiteral("X"), Face::Bold, Navy);
    m_timeBaseSpinner = makeSpinner(m_timeBaseGroup, "timeBaseSpinner", {16, 16, 25, 17}, Qt::Horizontal,
                                    TimeBasePositions, QStringLiteral("Диапазон развертки (гориз. стрелки)"));
    // Laid out 15 pixels wide from x = 48, the label ends at 63; the unit starts at 88, which
    // leaves 25 pixels for a longer number to widen into.
    m_timeBaseLabel =
        makeLabel(m_timeBaseGroup, "timeBaseLabel", {48, 16, 15, 13}, QStringLiteral("L6"), Face::Bold, Navy);
    m_timeBaseUnit = makeLabel(m_timeBaseGroup, "timeBaseUnit", {88, 16, 51, 13}, QStringLiteral("мкс/дел"),
                               Face::Bold, Navy);
    m_horizontalOffsetSlider = makeSlider(m_timeBaseGroup, "horizontalOffsetSlider", {4, 48, 109, 25},
                                          QStringLiteral("Смещение по горизонтали"), 0);
    // An arrow key moves this slider by 2, so it takes 50 presses from 0 to either end; the
    // vertical sliders keep Qt's default step of 1.
    m_horizontalOffsetSlider->setSingleStep(2);
    m_zeroHorizontalOffsetButton =
        makeTextButton(m_timeBaseGroup, "zeroHorizontalOffsetButton", {120, 48, 23, 22}, QStringLiteral("0"),
                       QStringLiteral("Ноль смещения по горизонтали"), Face::Bold, Navy);
    m_horizontalOffsetCaption = makeLabel(m_timeBaseGroup, "horizontalOffsetCaption", {4, 72, 136, 13},
                                          QStringLiteral("Смещение по горизонтали"), Face::Regular, Navy);
}

// Passing `this` as the context object ties each lambda to the panel's lifetime. The channel and
// command are captured by value because the lambdas outlive the loop iteration that creates them.
void ControlPanel::connectControls()
{
    for (const Channel channel : BothChannels) {
        const ChannelControls &c = controls(channel);
        connect(c.offsetSlider, &QSlider::valueChanged, this,
                [this, channel](int position) { emit offsetMoved(channel, position); });
        // Bound to the mouse press, not to a change of position. The signal carries only the
        // channel, so a receiver reads the new position through sensitivityPosition.
        connect(c.sensitivitySpinner, &UpDown::mouseDown, this,
                [this, channel] { emit sensitivitySpinnerPressed(channel); });
        const WindowCommand zero =
            channel == Channel::A ? WindowCommand::ZeroOffsetA : WindowCommand::ZeroOffsetB;
        // The button does not move the slider itself. It only emits the command, and the slider
        // moves when the receiver calls setOffsetPosition.
        connect(c.zeroOffsetButton, &QToolButton::clicked, this, [this, zero] { emit commandGiven(zero); });
    }
    connect(m_channelBSwitch, &QCheckBox::toggled, this, &ControlPanel::channelBSwitched);
    // A signal connected straight to a signal; Qt drops any arguments that the receiving signal
    // does not take.
    connect(m_timeBaseSpinner, &UpDown::mouseDown, this, &ControlPanel::timeBaseSpinnerPressed);
    connect(m_horizontalOffsetSlider, &QSlider::valueChanged, this, &ControlPanel::horizontalOffsetMoved);
    connect(m_zeroHorizontalOffsetButton, &QToolButton::clicked, this,
            [this] { emit commandGiven(WindowCommand::ZeroHorizontalOffset); });
}

int ControlPanel::timeBasePosition() const
{
    return m_timeBaseSpinner->position();
}

// Moves the spinner only; the number beside it changes through showTimeBase.
void ControlPanel::setTimeBasePosition(int position)
{
    m_timeBaseSpinner->setPosition(position);
}

int ControlPanel::sensitivityPosition(Channel channel) const
{
    return controls(channel).sensitivitySpinner->position();
}

// The divider label is left as it is; showDivider updates it.
void ControlPanel::setSensitivityPosition(Channel channel, int position)
{
    controls(channel).sensitivitySpinner->setPosition(position);
}

// Writes the bare number, for example 50 as "50"; the unit stands in its own label and does not
// change with it.
void ControlPanel::showTimeBase(int timeBase)
{
    m_timeBaseLabel->setText(QString::number(timeBase));
}

void ControlPanel::showDivider(Channel channel, const QString &dividerText)
{
    controls(channel).dividerLabel->setText(dividerText);
}

// The slider clamps to its range, so 150 becomes 100. When the value changes, offsetMoved is
// emitted before this returns; setting the present value emits nothing, so a handler that writes
// the same position back does not loop.
void ControlPanel::setOffsetPosition(Channel channel, int position)
{
    controls(channel).offsetSlider->setValue(position);
}

// An odd position is kept as given, since the step of 2 applies to keyboard moves and not to
// assigned values.
void ControlPanel::setHorizontalOffsetPosition(int position)
{
    m_horizontalOffsetSlider->setValue(position);
}

// channelBSwitched follows only if the state really changes, so switching off an unchecked box is
// silent.
void ControlPanel::setChannelBOn(bool on)
{
    m_channelBSwitch->setChecked(on);
}

void ControlPanel::focusChannelBSwitch(Qt::FocusReason reason)
{
    m_channelBSwitch->setFocus(reason);
}

// The panel keeps ownership of these widgets, and none is null once the constructor has run. The
// zero buttons are left out because their maker gives them no focus. Adding a focusable control
// means changing the array size here and in the declaration.
std::array<QWidget *, 4> ControlPanel::keyboardOrder() const
{
    return {controls(Channel::A).offsetSlider, controls(Channel::B).offsetSlider, m_channelBSwitch,
            m_horizontalOffsetSlider};
}
