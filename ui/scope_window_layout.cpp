// Building the window's controls: place, size, texts, hints, faces and colours of every control,
// at 96 dots per inch. On a screen with a larger device-pixel ratio the toolkit scales the whole
// window together, so nothing here reflows.

#include "error_box.h"
#include "pictures.h"
#include "scope_window.h"
#include "widgets/group_box.h"
#include "widgets/screen_view.h"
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

enum class Face { Regular, Bold, Small };

const QColor Navy(0, 0, 128);
const QColor Green(0, 128, 0);
const QColor Maroon(128, 0, 0);

// The window's face: the desktop's sans face, 11 pixels high (8 points at 96 dpi), or 8 pixels for
// the small notices. Its condensed width is asked for because the captions were measured in a
// narrow face; where the desktop has none, the labels widen to fit (TextLabel) and nothing is cut.
// Every attribute is set explicitly so that no control inherits its group box's bold face.
QFont faceFont(Face face)
{
    QFont font = QApplication::font();
    font.setStyleHint(QFont::SansSerif);
    font.setStretch(QFont::Condensed);
    font.setPixelSize(face == Face::Small ? 8 : 11);
    font.setWeight(face == Face::Bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    return font;
}

// A control's text colour, whichever role its kind paints text with.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

template <typename Widget> Widget *placed(Widget *widget, const char *name, const QRect &geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// A panel with a raised outer and a lowered inner bevel, one pixel each.
QFrame *makePanel(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *panel = placed(new QFrame(parent), name, geometry);
    panel->setFrameStyle(QFrame::Box | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    return panel;
}

QGroupBox *makeGroupBox(QWidget *parent, const char *name, const QRect &geometry, const QString &title,
                        Face face, const QColor &colour)
{
    auto *box = placed(new GroupBox(title, parent), name, geometry);
    box->setFont(faceFont(face));
    setTextColour(box, colour);
    return box;
}

TextLabel *makeLabel(QWidget *parent, const char *name, const QRect &geometry, const QString &text, Face face,
                     const QColor &colour)
{
    auto *label = placed(new TextLabel(parent), name, geometry);
    label->setFont(faceFont(face));
    setTextColour(label, colour);
    label->setLayoutWidth(geometry.width());
    label->setText(text);
    return label;
}

// A flat button: it never takes the focus, so a click leaves the focus where it was.
QToolButton *makeButton(QWidget *parent, const char *name, const QRect &geometry, const QString &hint)
{
    auto *button = placed(new QToolButton(parent), name, geometry);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    return button;
}

QToolButton *makeTextButton(QWidget *parent, const char *name, const QRect &geometry, const QString &caption,
                            const QString &hint, Face face, const QColor &colour)
{
    auto *button = makeButton(parent, name, geometry, hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setText(caption);
    button->setFont(faceFont(face));
    setTextColour(button, colour);
    return button;
}

QToolButton *makeGlyphButton(QWidget *parent, const char *name, const QRect &geometry, const QString &hint,
                             const QIcon &glyph)
{
    auto *button = makeButton(parent, name, geometry, hint);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(glyph);
    button->setIconSize(QSize(16, 16));
    return button;
}

QSlider *makeSlider(QWidget *parent, const char *name, const QRect &geometry, const QString &hint,
                    int position)
{
    auto *slider = placed(new QSlider(Qt::Horizontal, parent), name, geometry);
    slider->setRange(-100, 100);
    slider->setTickInterval(20);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setValue(position);
    slider->setToolTip(hint);
    return slider;
}

UpDown *makeSpinner(QWidget *parent, const char *name, const QRect &geometry, Qt::Orientation orientation,
                    int maximum, const QString &hint)
{
    auto *spinner = placed(new UpDown(orientation, parent), name, geometry);
    spinner->setRange(1, maximum);
    spinner->setPosition(1);
    spinner->setWrap(true);
    spinner->setToolTip(hint);
    return spinner;
}

QLineEdit *makeEdit(QWidget *parent, const char *name, const QRect &geometry, const QString &hint)
{
    auto *edit = placed(new QLineEdit(parent), name, geometry);
    edit->setFont(faceFont(Face::Regular));
    setTextColour(edit, Navy);
    edit->setToolTip(hint);
    return edit;
}

} // namespace

ScopeWindow::ScopeWindow(ScopeState &scope, CaptureDevice &device, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_scope(scope), m_capture(new CaptureService(device, *this, this)), m_cycle(scope, *m_capture, *this)
{
    setObjectName(QStringLiteral("scopeWindow"));
    setWindowTitle(ApplicationTitle);
    setWindowIcon(windowIconPicture());
    setFixedSize(513, 409);
    setFont(faceFont(Face::Regular));
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    buildScreenPanel();
    buildControlPanel();
    buildRightColumn();
    setKeyboardOrder();
    connectCommands();
}

ScopeWindow::~ScopeWindow() = default;

void ScopeWindow::buildScreenPanel()
{
    m_screenPanel = makePanel(this, "screenPanel", {0, 0, 417, 304});

    m_liveScreen = placed(new ScreenView(m_screen, m_screenPanel), "liveScreen", {2, 2, 413, 300});

    // The archived picture, shown at its own size from the top-left corner.
    m_archivePicture = placed(new QLabel(m_screenPanel), "archivePicture", {32, 32, 105, 105});
    m_archivePicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_archiveBanner = makeLabel(m_screenPanel, "archiveBanner", {264, 16, 136, 13},
                                QStringLiteral("Осциллограмма из архива"), Face::Regular, Qt::white);
    QPalette opaque = m_archiveBanner->palette();
    opaque.setColor(QPalette::Window, Qt::black);
    m_archiveBanner->setPalette(opaque);
    m_archiveBanner->setAutoFillBackground(true);
    m_archiveBanner->hide();
}

void ScopeWindow::buildControlPanel()
{
    m_controlPanel = makePanel(this, "controlPanel", {0, 304, 417, 105});

    // Channels.
    m_channelsGroup =
        makeGroupBox(m_controlPanel, "channelsGroup", {8, 8, 241, 89}, QStringLiteral("Y"), Face::Bold, Navy);
    m_channelALabel =
        makeLabel(m_channelsGroup, "channelALabel", {8, 16, 9, 13}, QStringLiteral("А"), Face::Bold, Green);
    m_channelBLabel =
        makeLabel(m_channelsGroup, "channelBLabel", {8, 48, 9, 13}, QStringLiteral("В"), Face::Bold, Maroon);
    m_channelCaption = makeLabel(m_channelsGroup, "channelCaption", {8, 72, 19, 13}, QStringLiteral("Кан"),
                                 Face::Regular, Navy);
    m_dividerCaption = makeLabel(m_channelsGroup, "dividerCaption", {38, 72, 50, 13},
                                 QStringLiteral("Делитель"), Face::Regular, Navy);
    m_verticalOffsetCaption = makeLabel(m_channelsGroup, "verticalOffsetCaption", {100, 72, 125, 13},
                                        QStringLiteral("Смещение по вертикали"), Face::Regular, Navy);
    m_sensitivityASpinner =
        makeSpinner(m_channelsGroup, "sensitivityASpinner", {40, 12, 17, 25}, Qt::Vertical, 10,
                    QStringLiteral("Чувствительность А (вертик. стрелки)"));
    m_sensitivityBSpinner =
        makeSpinner(m_channelsGroup, "sensitivityBSpinner", {40, 44, 17, 25}, Qt::Vertical, 10,
                    QStringLiteral("Чувствительность В (вертик. стрелки)"));
    m_dividerALabel = makeLabel(m_channelsGroup, "dividerALabel", {64, 16, 15, 13}, QStringLiteral("L9"),
                                Face::Bold, Green);
    m_dividerALabel->setToolTip(QStringLiteral("Делитель по к. А"));
    m_dividerBLabel = makeLabel(m_channelsGroup, "dividerBLabel", {64, 48, 22, 13}, QStringLiteral("L10"),
                                Face::Bold, Maroon);
    m_dividerBLabel->setToolTip(QStringLiteral("Делитель по к. В"));
    m_channelBSwitch = placed(new QCheckBox(m_channelsGroup), "channelBSwitch", {20, 48, 17, 17});
    m_channelBSwitch->setToolTip(QStringLiteral("Канал включить/выключить"));
    m_offsetASlider = makeSlider(m_channelsGroup, "offsetASlider", {96, 16, 105, 20},
                                 QStringLiteral("Смещение по к. А"), 1);
    m_offsetBSlider = makeSlider(m_channelsGroup, "offsetBSlider", {96, 48, 105, 20},
                                 QStringLiteral("Смещение по к. В"), 1);
    m_zeroOffsetAButton =
        makeTextButton(m_channelsGroup, "zeroOffsetAButton", {208, 16, 23, 22}, QStringLiteral("0"),
                       QStringLiteral("Ноль смещения по к. А (0)"), Face::Bold, Green);
    // The B of this hint is the Latin letter.
    m_zeroOffsetBButton =
        makeTextButton(m_channelsGroup, "zeroOffsetBButton", {208, 48, 23, 22}, QStringLiteral("0"),
                       QStringLiteral("Ноль смещения по к. B (0)"), Face::Bold, Maroon);

    // Timebase.
    m_timeBaseGroup = makeGroupBox(m_controlPanel, "timeBaseGroup", {256, 8, 153, 89}, QStringLiteral("X"),
                                   Face::Bold, Navy);
    m_timeBaseSpinner = makeSpinner(m_timeBaseGroup, "timeBaseSpinner", {16, 16, 25, 17}, Qt::Horizontal, 7,
                                    QStringLiteral("Диапазон развертки (гориз. стрелки)"));
    m_timeBaseLabel =
        makeLabel(m_timeBaseGroup, "timeBaseLabel", {48, 16, 15, 13}, QStringLiteral("L6"), Face::Bold, Navy);
    m_timeBaseUnit = makeLabel(m_timeBaseGroup, "timeBaseUnit", {88, 16, 51, 13}, QStringLiteral("мкс/дел"),
                               Face::Bold, Navy);
    m_horizontalOffsetSlider = makeSlider(m_timeBaseGroup, "horizontalOffsetSlider", {4, 48, 109, 25},
                                          QStringLiteral("Смещение по горизонтали"), 0);
    m_horizontalOffsetSlider->setSingleStep(2);
    m_zeroHorizontalOffsetButton =
        makeTextButton(m_timeBaseGroup, "zeroHorizontalOffsetButton", {120, 48, 23, 22}, QStringLiteral("0"),
                       QStringLiteral("Ноль смещения по горизонтали"), Face::Bold, Navy);
    m_horizontalOffsetCaption = makeLabel(m_timeBaseGroup, "horizontalOffsetCaption", {4, 72, 136, 13},
                                          QStringLiteral("Смещение по горизонтали"), Face::Regular, Navy);
}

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
    QWidget *const order[] = {m_offsetASlider, m_offsetBSlider,    m_channelBSwitch, m_horizontalOffsetSlider,
                              m_sampleRateBox, m_calibrationEntry, m_refreshEntry};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
