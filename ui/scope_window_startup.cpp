// Start-up and shut-down of the window: startUp brings the oscilloscope from its zero state to a
// running instrument, shutDown saves the settings and stops the sound card. Also the controls as
// the settings file reads and writes them.

#include "error_box.h"
#include "file_io.h"
#include "picture_file.h"
#include "scope_state.h"
#include "scope_window.h"
#include "screen_setup.h"
#include "widgets/screen_view.h"
#include "widgets/text_label.h"
#include "widgets/updown.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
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

void ScopeWindow::startUp()
{
    // The start folder is kept whole, however long its path.
    m_scope.homeDir = QDir::currentPath();
    try {
        readSettings(m_scope, *this);
    } catch (const ScopeError &) {
        m_settingsUnreadable = true;
        throw;
    }

    m_scope.continuousSweep = true;
    m_sweepModeButton->setText(QStringLiteral("Непрер"));
    m_sweepModeButton->setToolTip(QStringLiteral("Перейти на ждущую"));

    m_scope.sweepStart = 1000;
    m_scope.offsetX = 0;
    m_horizontalOffsetSlider->setValue(0);

    m_cycle.startCapture();

    prepareScreen(m_screen);

    loadLogo();

    m_archivePicture->setGeometry(m_liveScreen->geometry());
    m_archivePicture->hide();
    m_channelBSwitch->setChecked(true);
    setTraceColours(m_scope);
}

void ScopeWindow::loadLogo()
{
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("kv.gif"));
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
    // Shown at its own size in the middle of its box, never scaled.
    m_logo->setPixmap(QPixmap::fromImage(readPicture(path, "gif")));
}

void ScopeWindow::shutDown(ShutDownFailure failure)
{
    // The window closes and the program ends even when the settings cannot be written (a
    // read-only file, a start folder that is gone): the failure is reported once, and the sound
    // card is stopped and closed all the same, since nothing else will close it.
    // After a start that could not read the settings, the controls hold no settings to save: a
    // file that is there stays as it is (the user may mend it), and where none is, the defaults
    // are written, so that the next start finds settings it can read.
    const auto save = [this] {
        if (!m_settingsUnreadable)
            writeSettings(m_scope, *this);
        else if (!QFileInfo::exists(QDir(m_scope.homeDir).filePath(QStringLiteral("osc.dat"))))
            writeDefaultSettings(m_scope.homeDir);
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

// --- The settings view --------------------------------------------------------------------------

void ScopeWindow::setTimeBasePosition(int position)
{
    m_timeBaseSpinner->setPosition(position);
}

void ScopeWindow::setSensitivityPosition(Channel channel, int position)
{
    (channel == Channel::A ? m_sensitivityASpinner : m_sensitivityBSpinner)->setPosition(position);
}

QString ScopeWindow::timeBaseText() const
{
    return m_timeBaseLabel->text();
}

QString ScopeWindow::dividerText(Channel channel) const
{
    return (channel == Channel::A ? m_dividerALabel : m_dividerBLabel)->text();
}

void ScopeWindow::setDividerText(Channel channel, const QString &text)
{
    (channel == Channel::A ? m_dividerALabel : m_dividerBLabel)->setText(text);
}

int ScopeWindow::offsetPosition(Channel channel) const
{
    return (channel == Channel::A ? m_offsetASlider : m_offsetBSlider)->value();
}

void ScopeWindow::setOffsetPosition(Channel channel, int position)
{
    (channel == Channel::A ? m_offsetASlider : m_offsetBSlider)->setValue(position);
}

void ScopeWindow::showSampleRate(const QString &text)
{
    const QSignalBlocker quiet(m_sampleRateBox);
    m_sampleRateBox->setEditText(text);
    followSampleRateText();
}
