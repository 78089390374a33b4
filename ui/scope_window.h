#pragma once
// The oscilloscope's one window: the screen panel (ScreenPanel), the control panel of the channels
// and the timebase under it (ControlPanel), and the right column of the sweep, trigger, settings
// and archive buttons (SidePanel). The panels build and show their controls and tell the window by
// signals what the user did; the keys come through the key map (key_map.h) as the same commands
// as the buttons. The controls are laid out once, at 96 dots per inch, and never move. Each
// control's objectName is its member's name without "m_"; a channel's controls carry its letter
// ("offsetASlider").
//
// The window owns the scope's settings and frame controls, shows them in its panels and edits
// them from its commands; nothing is read back out of a control. Its files, one concern each:
//   scope_window.cpp           the panels wired to the commands, and the commands on the
//                              settings and the sweep
//   scope_window_startup.cpp   start-up and shut-down, with the settings file
//   scope_window_archive.cpp   storing the screen and showing a stored picture
//   scope_window_sound.cpp     what the user is told about the sound input
// The start-up and archive files use the commands file's helpers, never the other way round.

#include "acquisition_cycle.h"
#include "capture_service.h"
#include "channel.h"
#include "frame_controls.h"
#include "scope_settings.h"
#include "screen.h"
#include "start_folder_paths.h"
#include "window_command.h"

#include <QString>
#include <QWidget>

class ControlPanel;
class QCloseEvent;
class QMessageBox;
class ScreenPanel;
class SidePanel;
struct SettingsRead;

class ScopeWindow : public QWidget, private CaptureReporter {
    Q_OBJECT
public:
    // The window captures from `device`, which outlives it.
    explicit ScopeWindow(CaptureDevice &device, QWidget *parent = nullptr);
    ~ScopeWindow() override;

    const ScopeSettings &settings() const { return m_settings; }
    const FrameControls &frameControls() const { return m_frameControls; }
    // The acquisition cycle, which tells each frame it draws, and what the frames left.
    const AcquisitionCycle &acquisition() const { return m_cycle; }
    const TraceMemory &traceMemory() const { return m_cycle.traceMemory(); }
    // The screen that frames are drawn on; the screen panel's live screen shows it.
    const Screen &screen() const { return m_screen; }
    CaptureService &capture() { return *m_capture; }

    // Start-up in `startFolder`: records the folder, reads its settings, starts capture, prepares
    // the screen and shows it empty with its graticule, and loads the logo. A raised error ends it
    // at the failing step, leaving the layout's values wherever a later step would have set
    // something.
    void startUp(const StartFolder &startFolder);
    // Shut-down: writes the settings into the start folder, then stops and closes the sound card.
    // A failure to write is shown in the error box, or passed over where nothing can be shown
    // any more (the display is gone).
    enum class ShutDownFailure { Shown, Ignored };
    void shutDown(ShutDownFailure failure = ShutDownFailure::Shown);

    // Timebase and sensitivity: a spinner's position into the settings and the label.
    void readTimeBaseStep();
    void readDivider(Channel channel);

    // Commands.
    void run(WindowCommand command);
    void toggleTrigger();
    void zeroOffset(Channel channel);
    void zeroHorizontalOffset();
    void beginCalibration();
    void applyCalibrationEntry();
    void applyRefreshEntry();
    void changeSampleRate(const QString &text);
    void showHelp();
    void storeScreen();
    void openFromArchive();
    void returnToLive();

    // Key preview: the window's handlers see every key of a control of the window before the
    // control does, and leave it to the control afterwards (KeyPreview). `key` is a Qt::Key;
    // `character` is the typed character; each runs its command of the key map.
    void handleKeyDown(int key);
    void handleTypedCharacter(char16_t character);

    // The sound input stopped by a fault (the sound server or the source went away) and came back:
    // the user is told once, in a box that does not wait for an answer and closes by itself when
    // input flows again.
    void showInputLost(bool serverGone);
    void clearInputLost();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // scope_window.cpp
    void setKeyboardOrder();
    void connectCommands();
    bool entryHasFocus() const;
    void stepTimeBase(int delta);
    void stepSensitivity(int delta);
    void showTimeBase();
    void showDivider(Channel channel);
    // scope_window_startup.cpp
    void showSettingsRead(const SettingsRead &read);
    void loadLogo();
    // scope_window_sound.cpp (CaptureReporter)
    void reportCaptureFailure(const QString &title, const QString &text) override;

    ScopeSettings m_settings;
    FrameControls m_frameControls;
    // The start folder, kept whole: the settings file, the help page and the archive are there.
    StartFolder m_startFolder;
    // The folder the last open-picture dialog was left in (scope_window_archive.cpp).
    QString m_openDialogLeftIn;
    // Start-up could not read the settings file: closing must not replace it with settings that
    // were never read.
    bool m_settingsUnreadable = false;
    Screen m_screen;
    CaptureService *m_capture = nullptr; // a child of the window
    AcquisitionCycle m_cycle;

    // The panels, children of the window.
    ScreenPanel *m_screenPanel = nullptr;
    ControlPanel *m_controlPanel = nullptr;
    SidePanel *m_sidePanel = nullptr;
    QMessageBox *m_inputLostBox = nullptr;
};
