// The window's commands: the buttons, sliders and spinners wired to their operations, the trigger
// switch, the offsets, the timebase and sensitivity steps, help, calibration, and the acquisition
// cycle's view of the window.

#include "error_box.h"
#include "file_io.h"
#include "keyboard_return.h"
#include "numbers.h"
#include "scales.h"
#include "scope_state.h"
#include "scope_window.h"
#include "trigger_captions.h"
#include "widgets/screen_view.h"
#include "widgets/text_label.h"
#include "widgets/updown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <string_view>

void ScopeWindow::connectCommands()
{
    installKeyPreview();

    connect(m_offsetASlider, &QSlider::valueChanged, this, &ScopeWindow::setOffsetA);
    connect(m_offsetBSlider, &QSlider::valueChanged, this, &ScopeWindow::setOffsetB);
    connect(m_horizontalOffsetSlider, &QSlider::valueChanged, this, &ScopeWindow::setHorizontalOffset);
    // A spinner has taken its step (left button only) before these run; each reads it once.
    connect(m_timeBaseSpinner, &UpDown::mouseDown, this, &ScopeWindow::readTimeBaseStep);
    connect(m_sensitivityASpinner, &UpDown::mouseDown, this, &ScopeWindow::readDividerA);
    connect(m_sensitivityBSpinner, &UpDown::mouseDown, this, &ScopeWindow::readDividerB);

    // A command that raises stops there; the error box reports it.
    const auto bind = [this](QToolButton *button, auto command) {
        connect(button, &QToolButton::clicked, this, [this, command] { reportErrors(command); });
    };
    bind(m_startButton, [this] { m_cycle.startSingleSweep(); });
    bind(m_sweepModeButton, [this] { m_cycle.toggleSweepMode(); });
    bind(m_triggerButton, [this] { toggleTrigger(); });
    bind(m_zeroHorizontalOffsetButton, [this] { zeroHorizontalOffset(); });
    bind(m_calibrateButton, [this] { beginCalibration(); });
    bind(m_openArchiveButton, [this] { openFromArchive(); });
    bind(m_storeButton, [this] { storeScreen(); });
    bind(m_helpButton, [this] { showHelp(); });
    bind(m_backToLiveButton, [this] { returnToLive(); });
    bind(m_zeroOffsetAButton, [this] { zeroOffsetA(); });
    bind(m_zeroOffsetBButton, [this] { zeroOffsetB(); });
    // Every change of the sample-rate box's text restarts capture: a chosen item, and each edit.
    connect(m_sampleRateBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        followSampleRateText();
        reportErrors([&] { m_cycle.changeSampleRate(text); });
    });

    connect(m_capture, &CaptureService::fillCompleted, this, &ScopeWindow::handleFill);
}

// The box's current item is the one its text names, or none when the text names no item, however
// the text came there (chosen, typed, or set by start-up): Up and Down in the box then step from
// the rate it shows to the neighbouring one. Only the current item changes; the text, the cursor
// and capture stay as they are.
void ScopeWindow::followSampleRateText()
{
    const QString text = m_sampleRateBox->currentText();
    const int item = m_sampleRateBox->findText(text);
    if (item == m_sampleRateBox->currentIndex())
        return;
    QLineEdit *edit = m_sampleRateBox->lineEdit();
    const int cursor = edit->cursorPosition();
    const QSignalBlocker quietBox(m_sampleRateBox);
    const QSignalBlocker quietEdit(edit);
    // Choosing no item empties the text; it is put back.
    m_sampleRateBox->setCurrentIndex(item);
    if (edit->text() != text) {
        edit->setText(text);
        edit->setCursorPosition(cursor);
    }
}

void ScopeWindow::handleFill()
{
    m_cycle.drawCompletedFill();
}

// --- Trigger ------------------------------------------------------------------------------------

void ScopeWindow::toggleTrigger()
{
    m_scope.triggerOn = !m_scope.triggerOn;
    showTriggerState();
}

void ScopeWindow::showTriggerState()
{
    showTrigger(m_scope.triggerOn);
}

void ScopeWindow::showTrigger(bool on)
{
    // The caption shows the state; the hint offers the opposite.
    m_triggerButton->setText(triggerCaption(on));
    m_triggerButton->setToolTip(triggerHint(on));
}

// --- Offsets ------------------------------------------------------------------------------------
// The offsets mirror their sliders. Assigning 0 to a slider already at 0 fires no change; moving
// it copies the same 0 again.

void ScopeWindow::setOffsetA(int position)
{
    m_scope.offsetA = position;
}

void ScopeWindow::setOffsetB(int position)
{
    m_scope.offsetB = position;
}

void ScopeWindow::setHorizontalOffset(int position)
{
    m_scope.offsetX = static_cast<std::int16_t>(position);
}

void ScopeWindow::zeroOffsetA()
{
    m_scope.offsetA = 0;
    m_offsetASlider->setValue(0);
}

void ScopeWindow::zeroOffsetB()
{
    m_scope.offsetB = 0;
    m_offsetBSlider->setValue(0);
}

void ScopeWindow::zeroHorizontalOffset()
{
    m_scope.offsetX = 0;
    m_horizontalOffsetSlider->setValue(0);
}

// --- Timebase and sensitivity -------------------------------------------------------------------

void ScopeWindow::readTimeBaseStep()
{
    // A position that is no step (only its low 8 bits count) keeps the current timebase, which is
    // applied again all the same.
    if (const auto timeBase = timeBaseAt(m_timeBaseSpinner->position()))
        m_scope.timeBase = *timeBase;
    applyTimeBase();
}

void ScopeWindow::applyTimeBase()
{
    m_timeBaseLabel->setText(QString::number(m_scope.timeBase));
    applyTimeBaseScale(m_scope);
}

void ScopeWindow::readDividerA()
{
    if (const auto divider = dividerAt(m_sensitivityASpinner->position()))
        m_scope.dividerA = *divider;
    m_dividerALabel->setText(QString::number(m_scope.dividerA));
}

void ScopeWindow::readDividerB()
{
    if (const auto divider = dividerAt(m_sensitivityBSpinner->position()))
        m_scope.dividerB = *divider;
    m_dividerBLabel->setText(QString::number(m_scope.dividerB));
}

// --- Help ---------------------------------------------------------------------------------------

void ScopeWindow::showHelp()
{
    // homeDir is used as it is; the help folder stays current afterwards, and no later file
    // operation relies on the current folder.
    changeDirectory(m_scope.homeDir + QStringLiteral("/help"));
    // The desktop's default viewer gets the page's absolute path, never a command line; how it
    // places its window is the viewer's choice. When no viewer can be started, the user is told.
    const QString page = QDir::current().absoluteFilePath(QStringLiteral("osc.htm"));
    // A folder, FIFO or device of that name would leave the viewer waiting or failing: refused.
    if (const int error = nonRegularFileError(page))
        throwFileError(error, page);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page))) {
        const KeyboardReturn keyboard(this);
        QMessageBox box(QMessageBox::Warning, ApplicationTitle,
                        QStringLiteral("Не удалось открыть страницу помощи: не найдена программа для её "
                                       "просмотра.\n") +
                            page,
                        QMessageBox::Ok, this);
        fitBoxToTitle(box);
        box.exec();
    }
}

// --- Calibration --------------------------------------------------------------------------------

void ScopeWindow::beginCalibration()
{
    // The entry takes the button's place; the focus stays where it is.
    m_calibrateButton->hide();
    m_calibrationEntry->show();
}

void ScopeWindow::applyCalibrationEntry()
{
    // Read leniently: "617 мВ" is 617 and "1,5" is 1; an entry that reads as 0 changes nothing.
    const QByteArray text = m_calibrationEntry->text().toUtf8();
    const double value = parseLenientFloat(std::string_view(text.constData(), std::size_t(text.size())));
    if (value != 0.0) {
        m_scope.calibrationA = double(m_scope.spanA) / value;
        m_scope.calibrationB = double(m_scope.spanB) / value;
    }
    // The focus goes to the channel B switch first, so that hiding the entry does not pass it on to
    // the next field on the way.
    m_channelBSwitch->setFocus();
    m_calibrationEntry->hide();
    m_calibrateButton->show();
}

// --- The acquisition cycle's view ---------------------------------------------------------------

bool ScopeWindow::channelBOn() const
{
    return m_channelBSwitch->isChecked();
}

int ScopeWindow::traceCentre() const
{
    return m_screenPanel->height() / 2;
}

void ScopeWindow::frameDrawn()
{
    // Painted now rather than at the next pass of the event loop: the frame is on screen before
    // its refresh pause begins.
    m_liveScreen->showFrame();
}

void ScopeWindow::showSweepMode(bool continuous)
{
    m_sweepModeButton->setText(continuous ? QStringLiteral("Непрер") : QStringLiteral("Ждущ"));
    m_sweepModeButton->setToolTip(continuous ? QStringLiteral("Перейти на ждущую")
                                             : QStringLiteral("Перейти на непрерывную"));
    m_startButton->setVisible(!continuous);
}

bool ScopeWindow::isActive() const
{
    return isActiveWindow();
}

void ScopeWindow::showRefresh(const QString &text)
{
    m_refreshEntry->setText(text);
}

void ScopeWindow::focusChannelSwitch()
{
    m_channelBSwitch->setFocus(Qt::OtherFocusReason);
}

// The capture service's boxes: a title, a text, one OK button, no icon and no owner window; the
// operation waits until the user closes the box while the event loop goes on.
void ScopeWindow::reportCaptureFailure(const QString &title, const QString &text)
{
    const KeyboardReturn keyboard(this);
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    fitBoxToTitle(box);
    box.exec();
}

void ScopeWindow::showInputLost(bool serverGone)
{
    if (!m_inputLostBox) {
        m_inputLostBox =
            new QMessageBox(QMessageBox::Warning, ApplicationTitle, QString(), QMessageBox::Ok, this);
        m_inputLostBox->setObjectName(QStringLiteral("inputLostBox"));
        m_inputLostBox->setWindowModality(Qt::NonModal);
    }
    m_inputLostBox->setText(serverGone
                                ? QStringLiteral("Нет связи со звуковым сервером. Захват возобновится сам, "
                                                 "когда сервер вернётся.")
                                : QStringLiteral("Источник звука пропал. Захват возобновится сам, когда "
                                                 "он появится снова."));
    m_inputLostBox->show();
}

void ScopeWindow::clearInputLost()
{
    if (m_inputLostBox)
        m_inputLostBox->hide();
}
