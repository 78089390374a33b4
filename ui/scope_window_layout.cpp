// Building the window's controls: place, size, texts, hints, faces and colours of every control,
// at 96 dots per inch. On a screen with a larger device-pixel ratio the toolkit scales the whole
// window together, so nothing here reflows.

#include "application_identity.h"
#include "control_makers.h"
#include "control_panel.h"
#include "pictures.h"
#include "scales.h"
#include "scope_window.h"
#include "screen_panel.h"
#include "widgets/group_box.h"
#include "widgets/text_label.h"
#include "widgets/updown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <iterator>

namespace {

QFrame *makePanel(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *panel = new QFrame(parent);
    makePanelFrame(panel, name, geometry);
    return panel;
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
    buildRightColumn();
    setKeyboardOrder();
    connectCommands();
}

ScopeWindow::~ScopeWindow() = default;

void ScopeWindow::buildRightColumn()
{
    m_sidePanel = makePanel(this, "sidePanel", {418, 0, 95, 409});

    // Sweep.
    m_sweepGroup = makeGroupBox(m_sidePanel, "sweepGroup", {8, 0, 81, 57}, QStringLiteral("Развертка"),
                                Face::Bold, Navy);
    // Start-up gives it its hint.
    m_sweepModeButton = makeTextButton(m_sweepGroup, "sweepModeButton", {8, 16, 65, 17},
                                       QStringLiteral("Непрер"), QString(), Face::Regular, Navy);
    m_startButton = makeTextButton(m_sweepGroup, "startButton", {8, 32, 65, 17}, QStringLiteral("Пуск"),
                                   QStringLiteral("Запуск в ждущем режиме"), Face::Regular, Maroon);
    m_startButton->hide();

    // Trigger.
    m_triggerGroup = makeGroupBox(m_sidePanel, "triggerGroup", {8, 64, 81, 41}, QStringLiteral("   Синхро  "),
                                  Face::Bold, Navy);
    m_triggerButton =
        makeTextButton(m_triggerGroup, "triggerButton", {8, 16, 65, 17}, QStringLiteral("Выкл"),
                       QStringLiteral("Операция: Включить или Выключить синхронизацию"), Face::Regular, Navy);

    // Settings: calibration, refresh interval, sample rate.
    m_settingsGroup = makeGroupBox(m_sidePanel, "settingsGroup", {8, 112, 81, 113},
                                   QStringLiteral("  Настройка "), Face::Regular, Navy);
    m_calibrateButton = makeTextButton(m_settingsGroup, "calibrateButton", {8, 16, 65, 22},
                                       QStringLiteral("Калибр Y"), QString(), Face::Regular, Navy);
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
    m_sampleRateBox->setCurrentIndex(-1);
    m_sampleRateBox->setFont(faceFont(Face::Regular));
    setTextColour(m_sampleRateBox, Navy);
    m_sampleRateBox->setToolTip(QStringLiteral("Частота дискретизации, Гц"));

    // Help and the maker's notice.
    m_helpButton = makeTextButton(m_sidePanel, "helpButton", {64, 272, 23, 22}, QStringLiteral("?"),
                                  QStringLiteral("Помощь (F1)"), Face::Bold, Maroon);
    m_versionLabel = makeLabel(m_sidePanel, "versionLabel", {12, 290, 39, 10}, QStringLiteral("Версия 1.0"),
                               Face::Small, Navy);
    m_logoGroup = placed(new GroupBox(QString(), m_sidePanel), "logoGroup", {8, 300, 81, 70});
    // The logo; start-up loads it.
    m_logo = placed(new QLabel(m_logoGroup), "logo", {2, 8, 76, 41});
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setToolTip(QStringLiteral("Кольвента"));
    m_copyrightLabel = makeLabel(m_logoGroup, "copyrightLabel", {12, 48, 49, 10}, QStringLiteral("© 2026"),
                                 Face::Small, Navy);
    m_productLabel = makeLabel(m_logoGroup, "productLabel", {4, 58, 73, 10}, QStringLiteral("Осциллограф"),
                               Face::Small, Navy);

    // Archive.
    m_openArchiveButton = makeGlyphButton(m_sidePanel, "openArchiveButton", {8, 376, 23, 22},
                                          QStringLiteral("Архив осциллограмм (F3)"), folderGlyph());
    m_backToLiveButton = makeGlyphButton(m_sidePanel, "backToLiveButton", {32, 376, 23, 22},
                                         QStringLiteral("Возврат к осциллогафированию (Esc)"), wavesGlyph());
    m_storeButton = makeGlyphButton(m_sidePanel, "storeButton", {64, 376, 23, 22},
                                    QStringLiteral("Поместить в архив (F2)"), diskGlyph());
}

// The keyboard's order through the window: the control panel's sliders and channel B switch,
// the timebase slider, then the settings column. The spinners and speed buttons take no focus.
void ScopeWindow::setKeyboardOrder()
{
    const std::array<QWidget *, 4> panel = m_controlPanel->keyboardOrder();
    QWidget *const order[] = {panel[0],        panel[1],           panel[2],      panel[3],
                              m_sampleRateBox, m_calibrationEntry, m_refreshEntry};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
