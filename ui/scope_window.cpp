// The window: its face and its three panels, the panels' signals and the keys wired to the
// commands, and the commands on the settings and the sweep (trigger, offsets, timebase and
// sensitivity steps, calibration, refresh, sample rate, help). The controls are laid out at 96
// dots per inch; on a screen with a larger device-pixel ratio the toolkit scales the whole window
// together, so nothing reflows.

#include "scope_window.h"
#include "application_identity.h"
#include "control_makers.h"
#include "control_panel.h"
#include "error_box.h"
#include "file_io.h"
#include "key_map.h"
#include "key_preview.h"
#include "keyboard_return.h"
#include "numbers.h"
#include "pictures.h"
#include "scales.h"
#include "screen_panel.h"
#include "side_panel.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <iterator>
#include <string_view>

namespace {

std::string_view asText(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

ScopeWindow::ScopeWindow(CaptureDevice &device, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_capture(new CaptureService(device, *this, this)),
      m_cycle(m_settings, m_frameControls, *m_capture, m_screen)
{
    setObjectName(QStringLiteral("scopeWindow"));
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
    setWindowIcon(applicationIcon());
    setFixedSize(513, 409);
    setFont(faceFont(Face::Regular));
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    m_screenPanel = new ScreenPanel(m_screen, this);
    m_controlPanel = new ControlPanel(this);
    m_sidePanel = new SidePanel(this);
    setKeyboardOrder();
    connectCommands();
}

ScopeWindow::~ScopeWindow() = default;

// The keyboard's order through the window: the control panel's sliders and channel B switch,
// the timebase slider, then the settings column. The spinners and speed buttons take no focus.
void ScopeWindow::setKeyboardOrder()
{
    const std::array<QWidget *, 4> bottom = m_controlPanel->keyboardOrder();
    const std::array<QWidget *, 3> side = m_sidePanel->keyboardOrder();
    QWidget *const order[] = {bottom[0], bottom[1], bottom[2], bottom[3], side[0], side[1], side[2]};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void ScopeWindow::connectCommands()
{
    // The window's keys, through the key map; a key that is no command there goes on unused.
    auto *keyPreview = new KeyPreview(*this);
    connect(keyPreview, &KeyPreview::keyDown, this,
            [this](int key) { reportErrors([&] { handleKeyDown(key); }); });
    connect(keyPreview, &KeyPreview::characterTyped, this,
            [this](char16_t character) { reportErrors([&] { handleTypedCharacter(character); }); });

    // The offsets and the shift follow their sliders, the channel B switch its box.
    connect(m_controlPanel, &ControlPanel::offsetMoved, this,
            [this](Channel channel, int position) { m_settings.channel(channel).setOffset(position); });
    connect(m_controlPanel, &ControlPanel::horizontalOffsetMoved, this,
            [this](int position) { m_frameControls.horizontalShift = static_cast<std::int16_t>(position); });
    connect(m_controlPanel, &ControlPanel::channelBSwitched, this,
            [this](bool on) { m_frameControls.channelBOn = on; });
    // A spinner has taken its step (left button only) before these run; each reads it once.
    connect(m_controlPanel, &ControlPanel::timeBaseSpinnerPressed, this, &ScopeWindow::readTimeBaseStep);
    connect(m_controlPanel, &ControlPanel::sensitivitySpinnerPressed, this, &ScopeWindow::readDivider);

    // A command that raises stops there; the error box reports it.
    const auto runCommand = [this](WindowCommand command) { reportErrors([&] { run(command); }); };
    connect(m_controlPanel, &ControlPanel::commandGiven, this, runCommand);
    connect(m_sidePanel, &SidePanel::commandGiven, this, runCommand);
    connect(m_sidePanel, &SidePanel::calibrationEntered, this,
            [this] { reportErrors([this] { applyCalibrationEntry(); }); });
    connect(m_sidePanel, &SidePanel::refreshEntered, this,
            [this] { reportErrors([this] { applyRefreshEntry(); }); });
    // Every change of the sample-rate box's text restarts capture: a chosen item, and each edit.
    connect(m_sidePanel, &SidePanel::sampleRateTextChanged, this,
            [this](const QString &text) { reportErrors([&] { changeSampleRate(text); }); });

    connect(m_capture, &CaptureService::fillCompleted, &m_cycle, &AcquisitionCycle::drawCompletedFill);
    connect(&m_cycle, &AcquisitionCycle::frameDrawn, m_screenPanel, &ScreenPanel::showFrame);
    connect(&m_cycle, &AcquisitionCycle::sweepModeChanged, m_sidePanel, &SidePanel::showSweepMode);
}

void ScopeWindow::run(WindowCommand command)
{
    switch (command) {
    case WindowCommand::ShowHelp:
        showHelp();
        break;
    case WindowCommand::StoreScreen:
        storeScreen();
        break;
    case WindowCommand::OpenFromArchive:
        openFromArchive();
        break;
    case WindowCommand::ReturnToLive:
        returnToLive();
        break;
    case WindowCommand::StepTimeBaseDown:
        stepTimeBase(-1);
        break;
    case WindowCommand::StepTimeBaseUp:
        stepTimeBase(+1);
        break;
    case WindowCommand::StepSensitivityDown:
        stepSensitivity(-1);
        break;
    case WindowCommand::StepSensitivityUp:
        stepSensitivity(+1);
        break;
    case WindowCommand::ToggleTrigger:
        toggleTrigger();
        break;
    case WindowCommand::ZeroOffsetA:
        zeroOffset(Channel::A);
        break;
    case WindowCommand::ZeroOffsetB:
        zeroOffset(Channel::B);
        break;
    case WindowCommand::ZeroBothOffsets:
        for (const Channel channel : BothChannels)
            zeroOffset(channel);
        break;
    case WindowCommand::ZeroHorizontalOffset:
        zeroHorizontalOffset();
        break;
    case WindowCommand::ToggleSweepMode:
        m_cycle.toggleSweepMode(isActiveWindow());
        break;
    case WindowCommand::StartSingleSweep:
        m_cycle.startSingleSweep();
        break;
    case WindowCommand::BeginCalibration:
        beginCalibration();
        break;
    }
}

// --- Keys ---------------------------------------------------------------------------------------

bool ScopeWindow::entryHasFocus() const
{
    return m_sidePanel->isEntry(focusWidget());
}

void ScopeWindow::handleKeyDown(int key)
{
    if (const auto command = keyDownCommand(key, entryHasFocus()))
        run(*command);
}

void ScopeWindow::handleTypedCharacter(char16_t character)
{
    if (const auto command = characterCommand(character, entryHasFocus()))
        run(*command);
}

// --- Trigger ------------------------------------------------------------------------------------

void ScopeWindow::toggleTrigger()
{
    m_settings.triggerOn = !m_settings.triggerOn;
    m_sidePanel->showTrigger(m_settings.triggerOn);
}

// --- Offsets ------------------------------------------------------------------------------------
// The offsets mirror their sliders. Assigning 0 to a slider already at 0 fires no change; moving
// it copies the same 0 again.

void ScopeWindow::zeroOffset(Channel channel)
{
    m_settings.channel(channel).setOffset(0);
    m_controlPanel->setOffsetPosition(channel, 0);
}

// The shift is written only from its slider's moves, so it is always the slider's position: a
// slider already at 0 has the shift at 0 too.
void ScopeWindow::zeroHorizontalOffset()
{
    m_controlPanel->setHorizontalOffsetPosition(0);
}

// --- Timebase and sensitivity -------------------------------------------------------------------

void ScopeWindow::readTimeBaseStep()
{
    // A position that is no step (only its low 8 bits count) keeps the current timebase, which is
    // shown again all the same.
    if (const auto timeBase = timeBaseAt(m_controlPanel->timeBasePosition()))
        m_settings.timeBase = *timeBase;
    showTimeBase();
}

void ScopeWindow::showTimeBase()
{
    m_controlPanel->showTimeBase(m_settings.timeBase);
}

// A key step is an assigned position: the spinner keeps it in range, so the keys stop at the ends
// where the spinner's own arrows would wrap.
void ScopeWindow::stepTimeBase(int delta)
{
    m_controlPanel->setTimeBasePosition(m_controlPanel->timeBasePosition() + delta);
    readTimeBaseStep();
}

// Both channels at once.
void ScopeWindow::stepSensitivity(int delta)
{
    for (const Channel channel : BothChannels) {
        m_controlPanel->setSensitivityPosition(channel, m_controlPanel->sensitivityPosition(channel) + delta);
        readDivider(channel);
    }
}

void ScopeWindow::readDivider(Channel channel)
{
    // A position that is no step keeps the divider; its label shows the number all the same.
    ChannelSettings &values = m_settings.channel(channel);
    values.setDivider(dividerAt(m_controlPanel->sensitivityPosition(channel)).value_or(values.divider));
    showDivider(channel);
}

void ScopeWindow::showDivider(Channel channel)
{
    m_controlPanel->showDivider(channel, m_settings.channel(channel).dividerText);
}

// --- Help ---------------------------------------------------------------------------------------

void ScopeWindow::showHelp()
{
    requireFolder(m_startFolder.helpFolder());
    // The desktop's default viewer gets the page's absolute path, never a command line; how it
    // places its window is the viewer's choice. When no viewer can be started, the user is told.
    const QString page = m_startFolder.helpPage();
    // A folder, FIFO or device of that name would leave the viewer waiting or failing: refused.
    if (const int error = nonRegularFileError(page))
        throwFileError(error, page);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page))) {
        const KeyboardReturn keyboard(this);
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(ApplicationTitle),
                        QStringLiteral("Не удалось открыть страницу помощи: не найдена программа для её "
                                       "просмотра.\n") +
                            page,
                        QMessageBox::Ok, this);
        fitBoxToTitle(box);
        box.exec();
    }
}

// --- Calibration and refresh --------------------------------------------------------------------

void ScopeWindow::beginCalibration()
{
    m_sidePanel->beginCalibration();
}

void ScopeWindow::applyCalibrationEntry()
{
    // Read leniently: "617 мВ" is 617 and "1,5" is 1; an entry that reads as 0 changes nothing, and
    // neither does one that would make a channel's factor no number the readout can divide by (a
    // span over 1e-310 mV is infinite).
    const double value = parseLenientFloat(asText(m_sidePanel->calibrationText().toUtf8()));
    if (value != 0.0) {
        for (const Channel channel : BothChannels) {
            const double factor = double(traceMemory().span[indexOf(channel)]) / value;
            if (isUsableCalibration(factor))
                m_settings.channel(channel).calibration = factor;
        }
    }
    // The focus goes to the channel B switch first, so that hiding the entry does not pass it on to
    // the next field on the way.
    m_controlPanel->focusChannelBSwitch(Qt::OtherFocusReason);
    m_sidePanel->endCalibration();
}

void ScopeWindow::applyRefreshEntry()
{
    // Read leniently and limited to the refresh range; the entry shows the value taken.
    m_settings.setRefreshMs(parseLenientInt(asText(m_sidePanel->refreshText().toUtf8())));
    m_sidePanel->showRefreshText(QString::number(m_settings.refreshMs()));
    m_controlPanel->focusChannelBSwitch(Qt::OtherFocusReason);
}

// --- Sample rate --------------------------------------------------------------------------------

void ScopeWindow::changeSampleRate(const QString &text)
{
    // The whole text must be a number; no range is checked (the sound server refuses what it
    // cannot take).
    const auto rate = parseStrictInt(asText(text.toUtf8()));
    if (!rate)
        throw invalidInteger(text);
    m_settings.sampleRate = *rate;
    m_cycle.restartCapture();
}
