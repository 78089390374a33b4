#pragma once
// The window's right column: the sweep group (mode button, Start), the trigger group, the settings
// group (calibration button and entry, refresh entry, sample-rate box), help with the version and
// the maker's notice around the logo, and the three archive buttons. It shows what the window gives
// it and tells the window by signals what the user did; it keeps no settings of its own.

#include "frame_controls.h"
#include "window_command.h"

#include <QFrame>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPixmap;
class QToolButton;
class TextLabel;

class SidePanel : public QFrame {
    Q_OBJECT
public:
    explicit SidePanel(QWidget *parent);

    void showSweepMode(SweepMode mode);
    void showTrigger(bool on);
    // The box shows the number; showing it tells no change of the text.
    void showSampleRate(int sampleRate);
    void showRefreshText(const QString &text);
    // Shown at its own size in the middle of its box, never scaled.
    void showLogo(const QPixmap &logo);

    // Calibration: the entry takes the button's place, and gives it back; the focus stays where it is.
    void beginCalibration();
    void endCalibration();
    QString calibrationText() const;
    QString refreshText() const;
    // Whether `widget` is one of the two entries.
    bool isEntry(const QWidget *widget) const;

    // The panel's controls that take the focus, in the keyboard's order: the sample-rate box, the
    // calibration entry and the refresh entry.
    std::array<QWidget *, 3> keyboardOrder() const;

signals:
    // A button was clicked.
    void commandGiven(WindowCommand command);
    // Enter in an entry, after the window's key preview has seen it; the Enter is the entry's and
    // goes no further.
    void calibrationEntered();
    void refreshEntered();
    // The sample-rate box's text changed: an item was chosen, or the text was edited.
    void sampleRateTextChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSweepAndTriggerGroups();
    void buildSettingsGroup();
    void buildNoticeAndArchiveButtons();
    void connectControls();
    void followSampleRateText();

    QGroupBox *m_sweepGroup = nullptr;
    QToolButton *m_sweepModeButton = nullptr;
    QToolButton *m_startButton = nullptr;
    QGroupBox *m_triggerGroup = nullptr;
    QToolButton *m_triggerButton = nullptr;
    QGroupBox *m_settingsGroup = nullptr;
    QToolButton *m_calibrateButton = nullptr;
    QLineEdit *m_calibrationEntry = nullptr;
    QLineEdit *m_refreshEntry = nullptr;
    QComboBox *m_sampleRateBox = nullptr;
    QToolButton *m_helpButton = nullptr;
    TextLabel *m_versionLabel = nullptr;
    QGroupBox *m_logoGroup = nullptr;
    QLabel *m_logo = nullptr;
    TextLabel *m_copyrightLabel = nullptr;
    TextLabel *m_productLabel = nullptr;
    QToolButton *m_openArchiveButton = nullptr;
    QToolButton *m_backToLiveButton = nullptr;
    QToolButton *m_storeButton = nullptr;
};
