// Building the window's controls: place, size, texts, hints, faces and colours of every control,
// at 96 dots per inch. On a screen with a larger device-pixel ratio the toolkit scales the whole
// window together, so nothing here reflows.

#include "acquisition.h"
#include "error_box.h"
#include "form.h"
#include "group_box.h"
#include "pictures.h"
#include "screen_view.h"
#include "settings.h"
#include "text_label.h"
#include "updown.h"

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

// Bold changes only the weight and Small only the height, so there is no small bold face.
enum class Face { Regular, Bold, Small };

// In the channel group Green marks the controls of channel A and Maroon those of channel B, while
// Navy is for captions they share. Maroon also sets off the start and help buttons.
const QColor Navy(0, 0, 128);
const QColor Green(0, 128, 0);
const QColor Maroon(128, 0, 0);

// The window's face: the desktop's sans face, 11 pixels high (8 points at 96 dpi), or 8 pixels for
// the small notices. Its condensed width is asked for because the captions were measured in a
// narrow face; where the desktop has none, the labels widen to fit (TextLabel) and nothing is cut.
// Every attribute is set explicitly so that no control inherits its group box's bold face.
QFont faceFont(Face face)
{
    // Starting from the application font keeps the desktop's family, so this needs the
    // QApplication to exist already.
    QFont font = QApplication::font();
    font.setStyleHint(QFont::SansSerif);
    font.setStretch(QFont::Condensed);
    // The height is set in pixels, not points, because every control has a fixed pixel rectangle.
    // A size in points would change with the desktop's dpi setting and no longer match the layout.
    font.setPixelSize(face == Face::Small ? 8 : 11);
    font.setWeight(face == Face::Bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    return font;
}

// A control's text colour, whichever role its kind paints text with.
void setTextColour(QWidget *widget, const QColor &colour)
{
    // Works on a copy of the widget's present palette, so its other roles keep their colours. A
    // colour set without a group goes to the active, inactive and disabled groups alike, so a
    // disabled control keeps this colour instead of turning grey.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// Returns the widget it was given with its own type, so creating, naming and placing fit in one
// expression. The geometry is relative to the parent, and the Qt parent passed to the constructor
// owns the widget.
template <typename Widget> Widget *placed(Widget *widget, const char *name, const QRect &geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// A panel with a raised outer and a lowered inner bevel, one pixel each.
QFrame *makePanel(QWidget *parent, const char *name, const QRect &geometry)
{
    // A Box frame is twice the line width plus the mid-line width thick, here 2 * 1 + 0 = 2
    // pixels. The screen panel's size depends on this: 2 + 413 + 2 = 417 wide and 2 + 300 + 2 =
    // 304 high.
    auto *panel = placed(new QFrame(parent), name, geometry);
    panel->setFrameStyle(QFrame::Box | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    return panel;
}

// The face and colour are meant for the title, but Qt hands a parent's font and palette down to
// its children. The label, text button and edit makers therefore set both again for their own
// control.
QGroupBox *makeGroupBox(QWidget *parent, const char *name, const QRect &geometry, const QString &title,
                        Face face, const QColor &colour)
{
    auto *box = placed(new GroupBox(title, parent), name, geometry);
    box->setFont(faceFont(face));
    setTextColour(box, colour);
    return box;
}

// The font and the designed width are set before the text, so the label has both when the text
// arrives. The layout width is the same as the width in `geometry`.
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

// A speed button: it never takes the focus, so a click leaves the focus where it was.
QToolButton *makeSpeedButton(QWidget *parent, const char *name, const QRect &geometry, const QString &hint)
{
    // NoFocus also takes the button out of the Tab chain, which is why setTabOrders lists no
    // buttons.
    auto *button = placed(new QToolButton(parent), name, geometry);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    return button;
}

// An empty `hint` leaves the button without a tooltip; SpeedButton11 and SpeedButton4 are made
// that way.
QToolButton *makeTextButton(QWidget *parent, const char *name, const QRect &geometry, const QString &caption,
                            const QString &hint, Face face, const QColor &colour)
{
    auto *button = makeSpeedButton(parent, name, geometry, hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setText(caption);
    button->setFont(faceFont(face));
    setTextColour(button, colour);
    return button;
}

// The icon size equals the 16 by 16 pictures that the glyph functions draw, so they appear
// unscaled inside the 23 by 22 button.
QToolButton *makeGlyphButton(QWidget *parent, const char *name, const QRect &geometry, const QString &hint,
                             const QIcon &glyph)
{
    auto *button = makeSpeedButton(parent, name, geometry, hint);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(glyph);
    button->setIconSize(QSize(16, 16));
    return button;
}

// The range has to come before the value: a new QSlider runs from 0 to 99 and would clamp a
// negative position to 0. A tick every 20 from -100 to 100 gives 11 marks, with one at the centre.
QSlider *makeTrackBar(QWidget *parent, const char *name, const QRect &geometry, const QString &hint,
                      int position)
{
    auto *bar = placed(new QSlider(Qt::Horizontal, parent), name, geometry);
    bar->setRange(-100, 100);
    bar->setTickInterval(20);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setValue(position);
    bar->setToolTip(hint);
    return bar;
}

// Positions count from 1, not 0: up to 10 for the two sensitivities and up to 7 for the timebase.
// The range is set first, so the starting position already lies within it.
UpDown *makeUpDown(QWidget *parent, const char *name, const QRect &geometry, Qt::Orientation orientation,
                   int maximum, const QString &hint)
{
    auto *spinner = placed(new UpDown(orientation, parent), name, geometry);
    spinner->setRange(1, maximum);
    spinner->setPosition(1);
    spinner->setWrap(true);
    spinner->setToolTip(hint);
    return spinner;
}

// The field starts empty, and its hint tells the user to finish the entry with Enter.
QLineEdit *makeEdit(QWidget *parent, const char *name, const QRect &geometry, const QString &hint)
{
    auto *edit = placed(new QLineEdit(parent), name, geometry);
    edit->setFont(faceFont(Face::Regular));
    setTextColour(edit, Navy);
    edit->setToolTip(hint);
    return edit;
}

} // namespace

// CustomizeWindowHint drops the default title-bar set, so only the listed parts are asked for;
// there is no maximise button because the size is fixed. The order of the body matters:
// setTabOrders uses controls that the three builders create, and connectHandlers comes last so
// that the starting values set while building run no handler.
TForm2::TForm2(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(ApplicationTitle);
    setWindowIcon(windowIconPicture());
    // The panels add up to this size: Panel3 starts at x 418 and is 95 wide, giving 513, and
    // Panel1 starts at y 304 and is 105 high, giving 409.
    setFixedSize(513, 409);
    setFont(faceFont(Face::Regular));
    // Painting the window in the button colour gives the one-pixel column between the panels the
    // same shade as the controls: the left panels end at x 416 and Panel3 starts at 418.
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    buildScreenPanel();
    buildControlPanel();
    buildRightColumn();
    setTabOrders();
    connectHandlers();
}

// Defaulted here and not in the header, because the unique_ptr members point to types that the
// header only declares, and deleting them needs the full definitions. The controls are deleted by
// their Qt parents.
TForm2::~TForm2() = default;

// Siblings made later are stacked above earlier ones, so Image1 must be created first; the
// archived picture and its caption then lie over the trace.
void TForm2::buildScreenPanel()
{
    m_panel2 = makePanel(this, "Panel2", {0, 0, 417, 304});

    // The view has the same size as m_screen, 413 by 300, so one screen pixel takes one pixel of
    // the view, just inside the panel's two-pixel frame.
    m_image1 = placed(new ScreenView(m_screen, m_panel2), "Image1", {2, 2, 413, 300});

    // The archived picture, shown at its own size from the top-left corner.
    m_image3 = placed(new QLabel(m_panel2), "Image3", {32, 32, 105, 105});
    // A QLabel centres its picture vertically by default, which would shift one that is not as
    // high as the label.
    m_image3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_label1 = makeLabel(m_panel2, "Label1", {264, 16, 136, 13}, QStringLiteral("Осциллограмма из архива"),
                         Face::Regular, Qt::white);
    // The caption lies over the screen, so it needs a background of its own to stay readable.
    // Setting the Window role is not enough: a child widget paints it only with autoFillBackground
    // on.
    QPalette opaque = m_label1->palette();
    opaque.setColor(QPalette::Window, Qt::black);
    m_label1->setPalette(opaque);
    m_label1->setAutoFillBackground(true);
    // An explicit hide keeps the caption from appearing together with the window when its parent
    // is shown.
    m_label1->hide();
}

// The channel group has one row for A at about y 16 and one for B 32 pixels lower, with the column
// captions beneath at y 72. Only row B has a check box, so only that channel has a switch here.
void TForm2::buildControlPanel()
{
    m_panel1 = makePanel(this, "Panel1", {0, 304, 417, 105});

    // Channels.
    m_groupBox1 = makeGroupBox(m_panel1, "GroupBox1", {8, 8, 241, 89}, QStringLiteral("Y"), Face::Bold, Navy);
    m_label3 = makeLabel(m_groupBox1, "Label3", {8, 16, 9, 13}, QStringLiteral("А"), Face::Bold, Green);
    m_label7 = makeLabel(m_groupBox1, "Label7", {8, 48, 9, 13}, QStringLiteral("В"), Face::Bold, Maroon);
    m_label11 =
        makeLabel(m_groupBox1, "Label11", {8, 72, 19, 13}, QStringLiteral("Кан"), Face::Regular, Navy);
    m_label8 =
        makeLabel(m_groupBox1, "Label8", {38, 72, 50, 13}, QStringLiteral("Делитель"), Face::Regular, Navy);
    m_label2 = makeLabel(m_groupBox1, "Label2", {100, 72, 125, 13}, QStringLiteral("Смещение по вертикали"),
                         Face::Regular, Navy);
    m_upDown2 = makeUpDown(m_groupBox1, "UpDown2", {40, 12, 17, 25}, Qt::Vertical, 10,
                           QStringLiteral("Чувствительность А (вертик. стрелки)"));
    m_upDown3 = makeUpDown(m_groupBox1, "UpDown3", {40, 44, 17, 25}, Qt::Vertical, 10,
                           QStringLiteral("Чувствительность В (вертик. стрелки)"));
    m_label9 = makeLabel(m_groupBox1, "Label9", {64, 16, 15, 13}, QStringLiteral("L9"), Face::Bold, Green);
    m_label9->setToolTip(QStringLiteral("Делитель по к. А"));
    m_label10 =
        makeLabel(m_groupBox1, "Label10", {64, 48, 22, 13}, QStringLiteral("L10"), Face::Bold, Maroon);
    m_label10->setToolTip(QStringLiteral("Делитель по к. В"));
    m_checkBox1 = placed(new QCheckBox(m_groupBox1), "CheckBox1", {20, 48, 17, 17});
    m_checkBox1->setToolTip(QStringLiteral("Канал включить/выключить"));
    m_trackBar3 =
        makeTrackBar(m_groupBox1, "TrackBar3", {96, 16, 105, 20}, QStringLiteral("Смещение по к. А"), 1);
    m_trackBar5 =
        makeTrackBar(m_groupBox1, "TrackBar5", {96, 48, 105, 20}, QStringLiteral("Смещение по к. В"), 1);
    m_speedButton9 = makeTextButton(m_groupBox1, "SpeedButton9", {208, 16, 23, 22}, QStringLiteral("0"),
                                    QStringLiteral("Ноль смещения по к. А (0)"), Face::Bold, Green);
    // The B of this hint is the Latin letter.
    m_speedButton10 = makeTextButton(m_groupBox1, "SpeedButton10", {208, 48, 23, 22}, QStringLiteral("0"),
                                     QStringLiteral("Ноль смещения по к. B (0)"), Face::Bold, Maroon);

    // Timebase.
    m_groupBox3 =
        makeGroupBox(m_panel1, "GroupBox3", {256, 8, 153, 89}, QStringLiteral("X"), Face::Bold, Navy);
    // Horizontal, to match the left and right arrow keys named in its hint; the sensitivity
    // spinners are vertical for the same reason.
    m_upDown1 = makeUpDown(m_groupBox3, "UpDown1", {16, 16, 25, 17}, Qt::Horizontal, 7,
                           QStringLiteral("Диапазон развертки (гориз. стрелки)"));
    m_label6 = makeLabel(m_groupBox3, "Label6", {48, 16, 15, 13}, QStringLiteral("L6"), Face::Bold, Navy);
    m_label4 =
        makeLabel(m_groupBox3, "Label4", {88, 16, 51, 13}, QStringLiteral("мкс/дел"), Face::Bold, Navy);
    m_trackBar1 = makeTrackBar(m_groupBox3, "TrackBar1", {4, 48, 109, 25},
                               QStringLiteral("Смещение по горизонтали"), 0);
    // One arrow-key press moves this bar by 2, so crossing from -100 to 100 takes 100 presses; the
    // offset bars keep Qt's step of 1.
    m_trackBar1->setSingleStep(2);
    m_speedButton3 = makeTextButton(m_groupBox3, "SpeedButton3", {120, 48, 23, 22}, QStringLiteral("0"),
                                    QStringLiteral("Ноль смещения по горизонтали"), Face::Bold, Navy);
    m_label5 = makeLabel(m_groupBox3, "Label5", {4, 72, 136, 13}, QStringLiteral("Смещение по горизонтали"),
                         Face::Regular, Navy);
}

// Two places in this column hold controls that are hidden at first: the start button and the
// calibration entry. Other code has to show them when they are needed.
void TForm2::buildRightColumn()
{
    m_panel3 = makePanel(this, "Panel3", {418, 0, 95, 409});

    // Sweep.
    m_groupBox5 =
        makeGroupBox(m_panel3, "GroupBox5", {8, 0, 81, 57}, QStringLiteral("Развертка"), Face::Bold, Navy);
    // Start-up gives it its hint.
    m_speedButton11 = makeTextButton(m_groupBox5, "SpeedButton11", {8, 16, 65, 17}, QStringLiteral("Непрер"),
                                     QString(), Face::Regular, Navy);
    // The two sweep buttons share a border row: SpeedButton11 covers y 16 to 32 and this one
    // begins at 32.
    m_speedButton1 = makeTextButton(m_groupBox5, "SpeedButton1", {8, 32, 65, 17}, QStringLiteral("Пуск"),
                                    QStringLiteral("Запуск в ждущем режиме"), Face::Regular, Maroon);
    // By its hint this button starts a sweep in the waiting mode, while the layout begins with the
    // continuous caption on SpeedButton11.
    m_speedButton1->hide();

    // Trigger.
    m_groupBox2 =
        makeGroupBox(m_panel3, "GroupBox2", {8, 64, 81, 41}, QStringLiteral("   Синхро  "), Face::Bold, Navy);
    // The caption and hint are only starting values; showSyncState replaces both to match the
    // current state.
    m_speedButton2 =
        makeTextButton(m_groupBox2, "SpeedButton2", {8, 16, 65, 17}, QStringLiteral("Выкл"),
                       QStringLiteral("Операция: Включить или Выключить синхронизацию"), Face::Regular, Navy);

    // Settings: calibration, refresh interval, sample rate.
    m_groupBox4 = makeGroupBox(m_panel3, "GroupBox4", {8, 112, 81, 113}, QStringLiteral("  Настройка "),
                               Face::Regular, Navy);
    m_speedButton4 = makeTextButton(m_groupBox4, "SpeedButton4", {8, 16, 65, 22}, QStringLiteral("Калибр Y"),
                                    QString(), Face::Regular, Navy);
    // Edit1 takes the same place as SpeedButton4, the calibration button, so only one of the two
    // should be visible at a time. The button is the one shown at first.
    m_edit1 = makeEdit(m_groupBox4, "Edit1", {8, 16, 65, 21},
                       QStringLiteral("Введите истинную величину, мВ, нажмите Enter"));
    m_edit1->hide();
    m_edit2 = makeEdit(m_groupBox4, "Edit2", {8, 48, 65, 21},
                       QStringLiteral("Обновление, мс. После ввода нажмите Enter"));
    m_comboBox4 = placed(new QComboBox(m_groupBox4), "ComboBox4", {8, 76, 65, 21});
    m_comboBox4->setEditable(true);
    // The text is exactly what was typed or picked: no completion, and a typed rate is not added
    // to the list.
    m_comboBox4->setCompleter(nullptr);
    m_comboBox4->setInsertPolicy(QComboBox::NoInsert);
    m_comboBox4->addItems({QStringLiteral("22050"), QStringLiteral("44100"), QStringLiteral("48000"),
                           QStringLiteral("96000"), QStringLiteral("192000")});
    m_comboBox4->setCurrentIndex(-1);
    m_comboBox4->setFont(faceFont(Face::Regular));
    setTextColour(m_comboBox4, Navy);
    m_comboBox4->setToolTip(QStringLiteral("Частота дискретизации, Гц"));

    // Help and the maker's notice.
    m_speedButton7 = makeTextButton(m_panel3, "SpeedButton7", {64, 272, 23, 22}, QStringLiteral("?"),
                                    QStringLiteral("Помощь (F1)"), Face::Bold, Maroon);
    m_label12 =
        makeLabel(m_panel3, "Label12", {12, 290, 39, 10}, QStringLiteral("Версия 1.0"), Face::Small, Navy);
    // This group box has no title and is made without makeGroupBox, so it gets no face or colour
    // of its own; the two labels in it set theirs.
    m_groupBox6 = placed(new GroupBox(QString(), m_panel3), "GroupBox6", {8, 300, 81, 70});
    // The logo; start-up loads it.
    m_image2 = placed(new QLabel(m_groupBox6), "Image2", {2, 8, 76, 41});
    m_image2->setAlignment(Qt::AlignCenter);
    m_image2->setToolTip(QStringLiteral("Кольвента"));
    m_label14 =
        makeLabel(m_groupBox6, "Label14", {12, 48, 49, 10}, QStringLiteral("© 2026"), Face::Small, Navy);
    m_label15 =
        makeLabel(m_groupBox6, "Label15", {4, 58, 73, 10}, QStringLiteral("Осциллограф"), Face::Small, Navy);

    // Archive.
    m_speedButton5 = makeGlyphButton(m_panel3, "SpeedButton5", {8, 376, 23, 22},
                                     QStringLiteral("Архив осциллограмм (F3)"), folderGlyph());
    // This glyph brings no grey picture, so Qt derives one when the button is disabled; the folder
    // and disk glyphs supply their own.
    m_speedButton8 = makeGlyphButton(m_panel3, "SpeedButton8", {32, 376, 23, 22},
                                     QStringLiteral("Возврат к осциллогафированию (Esc)"), wavesGlyph());
    m_speedButton6 = makeGlyphButton(m_panel3, "SpeedButton6", {64, 376, 23, 22},
                                     QStringLiteral("Поместить в архив (F2)"), diskGlyph());
}

// The keyboard's order through the window: the control panel's track bars and channel B switch,
// the timebase track bar, then the settings column. The spinners and speed buttons take no focus.
void TForm2::setTabOrders()
{
    // The controls must already exist. Edit1 is in the chain although it starts hidden: Tab passes
    // over it until it is shown.
    QWidget *const order[] = {m_trackBar3, m_trackBar5, m_checkBox1, m_trackBar1,
                              m_comboBox4, m_edit1,     m_edit2};
    // Each call puts one control directly after the one before it, so the pairs must be linked
    // from first to last; the seven controls take six calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
