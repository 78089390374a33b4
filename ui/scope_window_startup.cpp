// Start-up and shut-down of the window: startUp brings the oscilloscope from its zero state to a
// running instrument, shutDown saves the settings and stops the sound card.

#include "control_panel.h"
#include "error_box.h"
#include "file_io.h"
#include "picture_file.h"
#include "plotter.h"
#include "scales.h"
#include "scope_window.h"
#include "screen_panel.h"
#include "screen_setup.h"
#include "settings.h"
#include "side_panel.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <cstring>
#include <unistd.h>

namespace {

// The system's description of an error number in English, as platform errors are shown; the
// locale's translation (strerror) would follow the desktop's language.
const char *englishErrorText(int error)
{
    const char *text = ::strerrordesc_np(error);
    return text ? text : "Unknown error";
}

} // namespace

void ScopeWindow::startUp(const StartFolder &startFolder)
{
    m_startFolder = startFolder;
    const SettingsRead read = readSettings(m_startFolder.settingsFile());
    m_settings = read.settings;
    showSettingsRead(read);
    if (read.error) {
        m_settingsUnreadable = true;
        throw *read.error;
    }

    // The frame controls' start-up values, through their writers: the cycle sets the sweep mode
    // and shows it; the shift and the channel B switch follow their controls.
    m_cycle.setSweepMode(StartUpFrameControls.sweepMode);
    m_controlPanel->setHorizontalOffsetPosition(StartUpFrameControls.horizontalShift);

    m_cycle.startCapture();

    // The empty screen, graticule and all, is shown from the start: a silent source may take
    // seconds to complete its first fill.
    prepareScreen(m_screen);
    drawGraticule(m_screen, m_settings.sampleRate, m_settings.timeBase);
    m_screenPanel->repaintScreen();

    loadLogo();

    m_screenPanel->placeArchivePicture();
    m_controlPanel->setChannelBOn(StartUpFrameControls.channelBOn);
    m_frameControls.traceColours = StartUpFrameControls.traceColours;
}

// Shows what a settings file gave, line by line as far as it was read; the controls of the lines
// after a failing one keep what they showed.
void ScopeWindow::showSettingsRead(const SettingsRead &read)
{
    if (read.applied(SettingsLine::TimeBase)) {
        m_controlPanel->setTimeBasePosition(timeBasePosition(m_settings.timeBase).value_or(0));
        showTimeBase();
    }
    for (const Channel channel : BothChannels) {
        if (read.dividerTextRead(channel))
            showDivider(channel);
        // A divider that is no step leaves its spinner where it is.
        if (read.applied(dividerLine(channel))) {
            if (const auto position = dividerPosition(m_settings.channel(channel).divider))
                m_controlPanel->setSensitivityPosition(channel, *position);
        }
    }
    for (const Channel channel : BothChannels) {
        if (read.applied(offsetLine(channel)))
            m_controlPanel->setOffsetPosition(channel, m_settings.channel(channel).offset());
    }
    if (read.applied(SettingsLine::Trigger))
        m_sidePanel->showTrigger(m_settings.triggerOn);
    // Showing the rate restarts nothing: capture starts later.
    if (read.applied(SettingsLine::SampleRate))
        m_sidePanel->showSampleRate(m_settings.sampleRate);
    if (read.applied(SettingsLine::Refresh))
        m_sidePanel->showRefreshText(read.refreshText);
}

void ScopeWindow::loadLogo()
{
    const QString path = m_startFolder.logo();
    // A folder, FIFO or device of that name is no picture: it is reported like a file that cannot
    // be opened, and never waited on.
    int error = 0;
    const int fd = openRegularFile(path, error);
    if (fd >= 0)
        ::close(fd);
    if (error != 0) {
        throw ScopeError(
            QStringLiteral("Cannot open file \"%1\". %2")
                .arg(QDir::toNativeSeparators(path), QString::fromUtf8(englishErrorText(error))));
    }
    m_sidePanel->showLogo(QPixmap::fromImage(readPicture(path, "gif")));
}

void ScopeWindow::shutDown(ShutDownFailure failure)
{
    // The window closes and the program ends even when the settings cannot be written (a
    // read-only file, a start folder that is gone): the failure is reported once, and the sound
    // card is stopped and closed all the same, since nothing else will close it.
    // After a start that could not read the settings, the window holds no settings to save: a
    // file that is there stays as it is (the user may mend it), and where none is, the shipped
    // settings are written, so that the next start finds settings it can read.
    // A start folder that is gone is reported as entering it was (requireFolder).
    const auto save = [this] {
        const QString file = m_startFolder.settingsFile();
        if (m_settingsUnreadable && QFileInfo::exists(file))
            return;
        requireFolder(m_startFolder.path());
        writeSettings(file, m_settingsUnreadable ? shippedSettings() : m_settings);
    };
    if (failure == ShutDownFailure::Shown) {
        reportErrors(save);
    } else {
        try {
            save();
        } catch (const ScopeError &) {
        }
    }
    m_capture->reset();
    m_capture->close();
}

void ScopeWindow::closeEvent(QCloseEvent *event)
{
    shutDown();
    event->accept();
}
