#pragma once
// The oscilloscope's one window: the screen, the channel and timebase controls, the sweep, trigger
// and settings column, and the archive buttons. The controls are laid out once, at 96 dots per
// inch, and never move. Each control's objectName is its member's name without "m_".
//
// The class is split by concern: scope_window_layout.cpp builds the controls,
// scope_window_keys.cpp holds the key preview and the key maps, scope_window_commands.cpp the
// commands and the acquisition cycle's view, scope_window_startup.cpp start-up, shut-down and the
// settings view, scope_window_archive.cpp the archive commands.

#include "acquisition_cycle.h"
#include "capture_service.h"
#include "screen.h"
#include "settings.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMessageBox;
class QSlider;
class QToolButton;
class ScreenView;
class TextLabel;
class UpDown;
struct ScopeState;

class ScopeWindow : public QWidget, private SettingsView, private SweepView, private CaptureReporter {
    Q_OBJECT
public:
    // The window works on `scope` and captures from `device`; both outlive it.
    ScopeWindow(ScopeState &scope, CaptureDevice &device, QWidget *parent = nullptr);
    ~ScopeWindow() override;

    // The screen that frames are drawn on; the live-screen control shows it.
    Screen &scopeScreen() override { return m_screen; }
    CaptureService &capture() { return *m_capture; }

    // Start-up: records the start folder, reads the settings, starts capture, prepares the screen
    // and loads the logo. A raised error ends it at the failing step, leaving the layout's values
    // wherever a later step would have set something.
    void startUp();
    // Shut-down: writes the settings into the start folder, then stops and closes the sound card.
    // A failure to write is shown in the error box, or passed over where nothing can be shown
    // any more (the display is gone).
    enum class ShutDownFailure { Shown, Ignored };
    void shutDown(ShutDownFailure failure = ShutDownFailure::Shown);

    // Timebase and sensitivity: the spinners' positions into the scope and the labels.
    void readTimeBaseStep();
    void applyTimeBase() override;
    void readDividerA();
    void readDividerB();

    // Commands.
    void toggleTrigger();
    void setOffsetA(int position);
    void setOffsetB(int position);
    void setHorizontalOffset(int position);
    void zeroOffsetA();
    void zeroOffsetB();
    void zeroHorizontalOffset();
    void beginCalibration();
    void applyCalibrationEntry();
    void showHelp();
    void storeScreen();
    void openFromArchive();
    void returnToLive();

    // Key preview: the window's handlers see every key of a control of the window before the
    // control does, and leave it to the control afterwards. `key` is a Qt::Key; `character` is
    // the typed character.
    void handleKeyDown(int key);
    void handleTypedCharacter(char16_t character);

    // The sound input stopped by a fault (the sound server or the source went away) and came back:
    // the user is told once, in a box that does not wait for an answer and closes by itself when
    // input flows again.
    void showInputLost(bool serverGone);
    void clearInputLost();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The entries' Enter key, run after the window's key preview.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class KeyPreview;

    // scope_window_layout.cpp
    void buildScreenPanel();
    void buildControlPanel();
    void buildRightColumn();
    void setKeyboardOrder();
    // scope_window_keys.cpp
    void installKeyPreview();
    void previewKey(QKeyEvent *event);
    bool entryHasFocus() const;
    // scope_window_commands.cpp
    void connectCommands();
    void handleFill();
    void showTriggerState();
    void followSampleRateText();
    // scope_window_startup.cpp
    void loadLogo();

    // SettingsView
    void setTimeBasePosition(int position) override;
    void setSensitivityPosition(Channel channel, int position) override;
    QString timeBaseText() const override;
    QString dividerText(Channel channel) const override;
    void setDividerText(Channel channel, const QString &text) override;
    int offsetPosition(Channel channel) const override;
    void setOffsetPosition(Channel channel, int position) override;
    void showTrigger(bool on) override;
    void showSampleRate(const QString &text) override;
    void showRefresh(const QString &text) override;
    // SweepView
    bool channelBOn() const override;
    int traceCentre() const override;
    void frameDrawn() override;
    void showSweepMode(bool continuous) override;
    bool isActive() const override;
    void focusChannelSwitch() override;
    // CaptureReporter
    void reportCaptureFailure(const QString &title, const QString &text) override;

    ScopeState &m_scope;
    Screen m_screen{413, 300};
    CaptureService *m_capture = nullptr; // a child of the window
    AcquisitionCycle m_cycle;

    // The screen panel.
    QFrame *m_screenPanel = nullptr;
    ScreenView *m_liveScreen = nullptr;
    QLabel *m_archivePicture = nullptr;
    TextLabel *m_archiveBanner = nullptr;

    // The control panel: channels.
    QFrame *m_controlPanel = nullptr;
    QGroupBox *m_channelsGroup = nullptr;
    TextLabel *m_channelALabel = nullptr;
    TextLabel *m_channelBLabel = nullptr;
    TextLabel *m_channelCaption = nullptr;
    TextLabel *m_dividerCaption = nullptr;
    TextLabel *m_verticalOffsetCaption = nullptr;
    UpDown *m_sensitivityASpinner = nullptr;
    UpDown *m_sensitivityBSpinner = nullptr;
    TextLabel *m_dividerALabel = nullptr;
    TextLabel *m_dividerBLabel = nullptr;
    QCheckBox *m_channelBSwitch = nullptr;
    QSlider *m_offsetASlider = nullptr;
    QSlider *m_offsetBSlider = nullptr;
    QToolButton *m_zeroOffsetAButton = nullptr;
    QToolButton *m_zeroOffsetBButton = nullptr;
    // The control panel: timebase.
    QGroupBox *m_timeBaseGroup = nullptr;
    UpDown *m_timeBaseSpinner = nullptr;
    TextLabel *m_timeBaseLabel = nullptr;
    TextLabel *m_timeBaseUnit = nullptr;
    QSlider *m_horizontalOffsetSlider = nullptr;
    QToolButton *m_zeroHorizontalOffsetButton = nullptr;
    TextLabel *m_horizontalOffsetCaption = nullptr;

    // The right column.
    QFrame *m_sidePanel = nullptr;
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

    QObject *m_keyPreview = nullptr;
    QMessageBox *m_inputLostBox = nullptr;
    // Start-up could not read the settings file: closing must not replace it with the layout's
    // placeholder texts.
    bool m_settingsUnreadable = false;
};
