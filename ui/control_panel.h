#pragma once
// The window's control panel, under the screen: the channels group (per channel its letter,
// sensitivity spinner, divider label, offset slider and zero button; the channel B switch) and the
// timebase group (the timebase spinner and label, the horizontal offset slider and its zero
// button). It shows what the window gives it and tells the window by signals what the user did;
// it keeps no settings of its own.

#include "channel.h"
#include "window_command.h"

#include <QFrame>
#include <array>

class QCheckBox;
class QGroupBox;
class QSlider;
class QToolButton;
class TextLabel;
class UpDown;

class ControlPanel : public QFrame {
    Q_OBJECT
public:
    explicit ControlPanel(QWidget *parent);

    // The spinners' positions; an assigned position is kept in the spinner's range.
    int timeBasePosition() const;
    void setTimeBasePosition(int position);
    int sensitivityPosition(Channel channel) const;
    void setSensitivityPosition(Channel channel, int position);

    void showTimeBase(int timeBase);
    void showDivider(Channel channel, const QString &dividerText);
    // A slider or the switch set to a new position tells its signal, as a move by the user does.
    void setOffsetPosition(Channel channel, int position);
    void setHorizontalOffsetPosition(int position);
    void setChannelBOn(bool on);
    void focusChannelBSwitch(Qt::FocusReason reason);

    // The panel's controls that take the focus, in the keyboard's order: the offset sliders, the
    // channel B switch and the horizontal offset slider.
    std::array<QWidget *, 4> keyboardOrder() const;

signals:
    void offsetMoved(Channel channel, int position);
    void horizontalOffsetMoved(int position);
    void channelBSwitched(bool on);
    // A mouse button went down on a spinner, after the spinner has taken its step.
    void timeBaseSpinnerPressed();
    void sensitivitySpinnerPressed(Channel channel);
    // A zero button was clicked.
    void commandGiven(WindowCommand command);

private:
    // The controls of one channel's row.
    struct ChannelControls {
        TextLabel *letterLabel = nullptr;
        UpDown *sensitivitySpinner = nullptr;
        TextLabel *dividerLabel = nullptr;
        QSlider *offsetSlider = nullptr;
        QToolButton *zeroOffsetButton = nullptr;
    };
    ChannelControls &controls(Channel channel) { return m_channelControls[indexOf(channel)]; }
    const ChannelControls &controls(Channel channel) const { return m_channelControls[indexOf(channel)]; }

    void buildChannelsGroup();
    void buildChannelRow(Channel channel);
    void buildTimeBaseGroup();
    void connectControls();

    QGroupBox *m_channelsGroup = nullptr;
    TextLabel *m_channelCaption = nullptr;
    TextLabel *m_dividerCaption = nullptr;
    TextLabel *m_verticalOffsetCaption = nullptr;
    PerChannel<ChannelControls> m_channelControls;
    QCheckBox *m_channelBSwitch = nullptr;

    QGroupBox *m_timeBaseGroup = nullptr;
    UpDown *m_timeBaseSpinner = nullptr;
    TextLabel *m_timeBaseLabel = nullptr;
    TextLabel *m_timeBaseUnit = nullptr;
    QSlider *m_horizontalOffsetSlider = nullptr;
    QToolButton *m_zeroHorizontalOffsetButton = nullptr;
    TextLabel *m_horizontalOffsetCaption = nullptr;
};
