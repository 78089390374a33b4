/*
 * Builds a fixed column of controls and passes information both ways between them and the window.
 * Going out, button clicks become commandGiven with a WindowCommand, Enter in an entry becomes its
 * own signal, and sample-rate text is passed on as typed or picked. Coming in, the show functions
 * and the calibration pair only change what the controls display. A click therefore does not alter
 * a caption here; that waits until the matching show function is called. The sample-rate box needs
 * the most care, because its text and its current item have to agree without the correction being
 * told as a user's edit.
 */
#include "side_panel.h"

#include "control_makers.h"
#include "key_map.h"
#include "pictures.h"
#include "trigger_captions.h"
#include "widgets/group_box.h"
#include "widgets/text_label.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

// connectControls comes last because it connects and filters the controls that the three build
// steps create; before them those pointers are still null.
SidePanel::SidePanel(QWidget *parent) : QFrame(parent)
{
    makePanelFrame(this, "sidePanel", {418, 0, 95, 409});
    buildSweepAndTriggerGroups();
    buildSettingsGroup();
    buildNoticeAndArchiveButtons();
    connectControls();
}

// A group's children are placed relative to the group, not the panel: the trigger button at y 16,
// in a group at y 64, appears at y 80 of the panel.
void SidePanel::buildSweepAndTriggerGroups()
{
    m_sweepGroup =
        makeGroupBox(this, "sweepGroup", {8, 0, 81, 57}, QStringLiteral("Развертка"), Face::Bold, Navy);
    // Start-up gives it its hint.
    m_sweepModeButton = makeTextButton(m_sweepGroup, "sweepModeButton", {8, 16, 65, 17},
                                       QStringLiteral("Непрер"), QString(), Face::Regular, Navy);
    m_startButton = makeTextButton(m_sweepGroup, "startButton", {8, 32, 65, 17}, QStringLiteral("Пуск"),
                                   QStringLiteral("Запуск в ждущем режиме"), Face::Regular, Maroon);
    // Hidden to agree with the continuous caption the mode button starts with; showSweepMode
    // brings it back for the other mode.
    m_startButton->hide();

    m_triggerGroup =
        makeGroupBox(this, "triggerGroup", {8, 64, 81, 41}, QStringLiteral("   Синхро  "), Face::Bold, Navy);
    m_triggerButton =
        makeTextButton(m_triggerGroup, "triggerButton", {8, 16, 65, 17}, QStringLiteral("Выкл"),
                       QStringLiteral("Операция: Включить или Выключить синхронизацию"), Face::Regular, Navy);
}

// Calibration, refresh interval, sample rate.
void SidePanel::buildSettingsGroup()
{
    m_settingsGroup = makeGroupBox(this, "settingsGroup", {8, 112, 81, 113}, QStringLiteral("  Настройка "),
                                   Face::Regular, Navy);
    m_calibrateButton = makeTextButton(m_settingsGroup, "calibrateButton", {8, 16, 65, 22},
                                       QStringLiteral("Калибр Y"), QString(), Face::Regular, Navy);
    // Shares the calibration button's left, top and width, so only one of the two may be visible
    // at a time; beginCalibration and endCalibration swap them.
    m_calibrationEntry = makeEdit(m_settingsGroup, "calibrationEntry", {8, 16, 65, 21},
                                  QStringLiteral("Введите истинную величину, мВ, нажмите Enter"));
    m_calibrationEntry->hide();
    m_refreshEntry = makeEdit(m_settingsGroup, "refreshEntry", {8, 48, 65, 21},
                              QStringLiteral("Обновление, мс. После ввода нажмите Enter"));
    m_sampleRateBox = placed(new QComboBox(m_settingsGroup), "sampleRateBox", {8, 76, 65, 21});
    m_sampleRateBox->setEditable(true);
    // The text is exactly what was typed or picked: no completion, and a typed rate is not added
    // to the list.
    m_sampleRateBox->setCompleter(nullptr);
    m_sampleRateBox->setInsertPolicy(QComboBox::NoInsert);
    m_sampleRateBox->addItems({QStringLiteral("22050"), QStringLiteral("44100"), QStringLiteral("48000"),
                               QStringLiteral("96000"), QStringLiteral("192000")});
    // Adding items to an empty box selects the first one, so without this the box would show 22050
    // before any rate had been set.
    m_sampleRateBox->setCurrentIndex(-1);
    m_sampleRateBox->setFont(faceFont(Face::Regular));
    setTextColour(m_sampleRateBox, Navy);
    m_sampleRateBox->setToolTip(QStringLiteral("Частота дискретизации, Гц"));
}

// Help, the maker's notice around the logo, and the archive buttons.
void SidePanel::buildNoticeAndArchiveButtons()
{
    m_helpButton = makeTextButton(this, "helpButton", {64, 272, 23, 22}, QStringLiteral("?"),
                                  QStringLiteral("Помощь (F1)"), Face::Bold, Maroon);
    m_versionLabel =
        makeLabel(this, "versionLabel", {12, 290, 39, 10}, QStringLiteral("Версия 1.0"), Face::Small, Navy);
    m_logoGroup = placed(new GroupBox(QString(), this), "logoGroup", {8, 300, 81, 70});
    // The logo; start-up loads it.
    m_logo = placed(new QLabel(m_logoGroup), "logo", {2, 8, 76, 41});
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setToolTip(QStringLiteral("Кольвента"));
    m_copyrightLabel = makeLabel(m_logoGroup, "copyrightLabel", {12, 48, 49, 10}, QStringLiteral("© 2026"),
                                 Face::Small, Navy);
    m_productLabel = makeLabel(m_logoGroup, "productLabel", {4, 58, 73, 10}, QStringLiteral("Осциллограф"),
                               Face::Small, Navy);

    m_openArchiveButton = makeGlyphButton(this, "openArchiveButton", {8, 376, 23, 22},
                                          QStringLiteral("Архив осциллограмм (F3)"), folderGlyph());
    m_backToLiveButton = makeGlyphButton(this, "backToLiveButton", {32, 376, 23, 22},
                                         QStringLiteral("Возврат к осциллогафированию (Esc)"), wavesGlyph());
    m_storeButton = makeGlyphButton(this, "storeButton", {64, 376, 23, 22},
                                    QStringLiteral("Поместить в архив (F2)"), diskGlyph());
}

void SidePanel::connectControls()
{
    // The command is captured by value, since the lambda outlives this call; the panel as context
    // ends the connection with the panel.
    const auto bind = [this](QToolButton *button, WindowCommand command) {
        connect(button, &QToolButton::clicked, this, [this, command] { emit commandGiven(command); });
    };
    bind(m_startButton, WindowCommand::StartSingleSweep);
    bind(m_sweepModeButton, WindowCommand::ToggleSweepMode);
    bind(m_triggerButton, WindowCommand::ToggleTrigger);
    bind(m_calibrateButton, WindowCommand::BeginCalibration);
    bind(m_openArchiveButton, WindowCommand::OpenFromArchive);
    bind(m_storeButton, WindowCommand::StoreScreen);
    bind(m_helpButton, WindowCommand::ShowHelp);
    bind(m_backToLiveButton, WindowCommand::ReturnToLive);
    // Every change of the text is told, a chosen item and each edit, after the box has followed it.
    connect(m_sampleRateBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        followSampleRateText();
        emit sampleRateTextChanged(text);
    });
    // The entries' key presses pass through eventFilter first, which is where Enter is picked out.
    m_calibrationEntry->installEventFilter(this);
    m_refreshEntry->installEventFilter(this);
}

bool SidePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested before the cast, which is valid only for a key event.
    if ((watched == m_calibrationEntry || watched == m_refreshEntry) && event->type() == QEvent::KeyPress &&
        typedCharacter(static_cast<QKeyEvent *>(event)) == CharEnter) {
        if (watched == m_calibrationEntry)
            emit calibrationEntered();
        else
            emit refreshEntered();
        // True ends the delivery here, so the line edit does not process the Enter itself.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// The caption names the present mode while the hint names the one a click leads to. In the waiting
// mode the button reads "Ждущ", its hint offers the continuous mode, and Start is visible.
void SidePanel::showSweepMode(SweepMode mode)
{
    const bool continuous = mode == SweepMode::Continuous;
    m_sweepModeButton->setText(continuous ? QStringLiteral("Непрер") : QStringLiteral("Ждущ"));
    m_sweepModeButton->setToolTip(continuous ? QStringLiteral("Перейти на ждущую")
                                             : QStringLiteral("Перейти на непрерывную"));
    m_startButton->setVisible(!continuous);
}

void SidePanel::showTrigger(bool on)
{
    // The caption shows the state; the hint offers the opposite.
    m_triggerButton->setText(triggerCaption(on));
    m_triggerButton->setToolTip(triggerHint(on));
}

void SidePanel::showSampleRate(int sampleRate)
{
    // The blocker also silences the connection that normally calls followSampleRateText, so it is
    // called by hand below. For 44100 the text is set and item 1 becomes current.
    const QSignalBlocker quiet(m_sampleRateBox);
    m_sampleRateBox->setEditText(QString::number(sampleRate));
    followSampleRateText();
}

// The box's current item is the one its text names, or none when the text names no item, however
// the text came there (chosen, typed, or set by start-up): Up and Down in the box then step from
// the rate it shows to the neighbouring one. Only the current item changes; the text, the cursor
// and capture stay as they are.
void SidePanel::followSampleRateText()
{
    const QString text = m_sampleRateBox->currentText();
    // Gives -1 when no item has this text, the same value as a box without a current item. Editing
    // 44100 down to 4410 moves the index from 1 to -1; typing the last 0 again moves it back to 1.
    const int item = m_sampleRateBox->findText(text);
    if (item == m_sampleRateBox->currentIndex())
        return;
    QLineEdit *edit = m_sampleRateBox->lineEdit();
    const int cursor = edit->cursorPosition();
    // Without the blockers, emptying and restoring the text would be told as two more changes and
    // would enter this function again.
    const QSignalBlocker quietBox(m_sampleRateBox);
    const QSignalBlocker quietEdit(edit);
    // Choosing no item empties the text; it is put back.
    m_sampleRateBox->setCurrentIndex(item);
    if (edit->text() != text) {
        edit->setText(text);
        // Setting the text moves the cursor to its end, which would disturb someone editing in the
        // middle of the number.
        edit->setCursorPosition(cursor);
    }
}

void SidePanel::showRefreshText(const QString &text)
{
    m_refreshEntry->setText(text);
}

void SidePanel::showLogo(const QPixmap &logo)
{
    m_logo->setPixmap(logo);
}

void SidePanel::beginCalibration()
{
    m_calibrateButton->hide();
    m_calibrationEntry->show();
}

// Neither this nor beginCalibration clears the entry, so calibrationText still returns what was
// typed after the entry is hidden.
void SidePanel::endCalibration()
{
    m_calibrationEntry->hide();
    m_calibrateButton->show();
}

QString SidePanel::calibrationText() const
{
    return m_calibrationEntry->text();
}

QString SidePanel::refreshText() const
{
    return m_refreshEntry->text();
}

// Compares pointers only, so a null widget gives false: both entries exist from construction on.
bool SidePanel::isEntry(const QWidget *widget) const
{
    return widget == m_calibrationEntry || widget == m_refreshEntry;
}

// The calibration entry is listed even while it is hidden, so the order stays the same whether or
// not calibration is under way.
std::array<QWidget *, 3> SidePanel::keyboardOrder() const
{
    return {m_sampleRateBox, m_calibrationEntry, m_refreshEntry};
}
