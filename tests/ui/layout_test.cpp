// The window as laid out, before start-up has run: every control checked against the layout
// tables, then the window's frame, the spinners' and track bars' settings, the tab order, and that
// nothing is cut off or overlaps.

#include "screen_view.h"
#include "text_label.h"
#include "ui_fixture.h"
#include "updown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <map>
#include <vector>

namespace {

// None means that the row makes no claim about the colour, not that the control has none; the
// check is skipped for it.
enum class Ink { None, Navy, Green, Maroon, White };
// None again means unchecked. Small differs from Regular in size, and both are expected not to be
// bold.
enum class Face { None, Regular, Bold, Small };

// The switch has no default, so compilers that warn about unhandled enumerators point here when an
// ink is added. None leaves the switch and gives an invalid colour, which the caller avoids by
// testing for None first.
QColor colourOf(Ink ink)
{
    switch (ink) {
    case Ink::Navy:
        return QColor(0, 0, 128);
    case Ink::Green:
        return QColor(0, 128, 0);
    case Ink::Maroon:
        return QColor(128, 0, 0);
    case Ink::White:
        return QColor(255, 255, 255);
    case Ink::None:
        break;
    }
    return {};
}

// One control as the window must show it. The tests find the control by name and compare the rest,
// so a moved or reworded control needs its row changed too.
struct ControlRow {
    const char *name;
    // A class name as Qt's meta-object system knows it. It is tested with inherits(), so a class
    // derived from the one named passes as well.
    const char *kind;
    // The object name of the direct parent; a control moved into another group fails even if it
    // lands on the same spot of the window.
    const char *parent;
    // Position relative to the parent, then width and height, in pixels. For a TextLabel the width
    // is a minimum, since the label grows with its text.
    QRect geometry;
    // UTF-8, compared character by character, so the spaces around a group's title count. An empty
    // string means that the control must show no text.
    const char *text;
    // The tool tip; an empty string is a claim too, that there is none.
    const char *hint;
    Face face;
    Ink ink;
    // Whether the control would show with the window, so a control inside a hidden parent counts
    // as hidden.
    bool visible;
};

// The layout tables of the window, as the instrument's drawing gives them.
// clang-format off
const ControlRow Layout[] = {
    // Screen panel.
    {"screenPanel",                "QFrame",      "scopeWindow",   {0, 0, 417, 304},   "",                        "",                                               Face::None,    Ink::None,   true},
    {"liveScreen",                 "ScreenView",  "screenPanel",   {2, 2, 413, 300},   "",                        "",                                               Face::None,    Ink::None,   true},
    {"archivePicture",             "QLabel",      "screenPanel",   {32, 32, 105, 105}, "",                        "",                                               Face::None,    Ink::None,   true},
    {"archiveBanner",              "TextLabel",   "screenPanel",   {264, 16, 136, 13}, "Осциллограмма из архива", "",                                               Face::Regular, Ink::White,  false},
    // Control panel.
    {"controlPanel",               "QFrame",      "scopeWindow",   {0, 304, 417, 105}, "",                        "",                                               Face::None,    Ink::None,   true},
    {"channelsGroup",              "QGroupBox",   "controlPanel",  {8, 8, 241, 89},    "Y",                       "",                                               Face::Bold,    Ink::Navy,   true},
    {"channelALabel",              "TextLabel",   "channelsGroup", {8, 16, 9, 13},     "А",                       "",                                               Face::Bold,    Ink::Green,  true},
    {"channelBLabel",              "TextLabel",   "channelsGroup", {8, 48, 9, 13},     "В",                       "",                                               Face::Bold,    Ink::Maroon, true},
    {"channelCaption",             "TextLabel",   "channelsGroup", {8, 72, 19, 13},    "Кан",                     "",                                               Face::Regular, Ink::Navy,   true},
    {"dividerCaption",             "TextLabel",   "channelsGroup", {38, 72, 50, 13},   "Делитель",                "",                                               Face::Regular, Ink::Navy,   true},
    {"verticalOffsetCaption",      "TextLabel",   "channelsGroup", {100, 72, 125, 13}, "Смещение по вертикали",   "",                                               Face::Regular, Ink::Navy,   true},
    {"sensitivityASpinner",        "UpDown",      "channelsGroup", {40, 12, 17, 25},   "",                        "Чувствительность А (вертик. стрелки)",           Face::None,    Ink::None,   true},
    {"sensitivityBSpinner",        "UpDown",      "channelsGroup", {40, 44, 17, 25},   "",                        "Чувствительность В (вертик. стрелки)",           Face::None,    Ink::None,   true},
    {"dividerALabel",              "TextLabel",   "channelsGroup", {64, 16, 15, 13},   "L9",                      "Делитель по к. А",                               Face::Bold,    Ink::Green,  true},
    {"dividerBLabel",              "TextLabel",   "channelsGroup", {64, 48, 22, 13},   "L10",                     "Делитель по к. В",                               Face::Bold,    Ink::Maroon, true},
    {"channelBSwitch",             "QCheckBox",   "channelsGroup", {20, 48, 17, 17},   "",                        "Канал включить/выключить",                       Face::None,    Ink::None,   true},
    {"offsetASlider",              "QSlider",     "channelsGroup", {96, 16, 105, 20},  "",                        "Смещение по к. А",                               Face::None,    Ink::None,   true},
    {"offsetBSlider",              "QSlider",     "channelsGroup", {96, 48, 105, 20},  "",                        "Смещение по к. В",                               Face::None,    Ink::None,   true},
    {"zeroOffsetAButton",          "QToolButton", "channelsGroup", {208, 16, 23, 22},  "0",                       "Ноль смещения по к. А (0)",                      Face::Bold,    Ink::Green,  true},
    {"zeroOffsetBButton",          "QToolButton", "channelsGroup", {208, 48, 23, 22},  "0",                       "Ноль смещения по к. B (0)",                      Face::Bold,    Ink::Maroon, true},
    {"timeBaseGroup",              "QGroupBox",   "controlPanel",  {256, 8, 153, 89},  "X",                       "",                                               Face::Bold,    Ink::Navy,   true},
    {"timeBaseSpinner",            "UpDown",      "timeBaseGroup", {16, 16, 25, 17},   "",                        "Диапазон развертки (гориз. стрелки)",            Face::None,    Ink::None,   true},
    {"timeBaseLabel",              "TextLabel",   "timeBaseGroup", {48, 16, 15, 13},   "L6",                      "",                                               Face::Bold,    Ink::Navy,   true},
    {"timeBaseUnit",               "TextLabel",   "timeBaseGroup", {88, 16, 51, 13},   "мкс/дел",                 "",                                               Face::Bold,    Ink::Navy,   true},
    {"horizontalOffsetSlider",     "QSlider",     "timeBaseGroup", {4, 48, 109, 25},   "",                        "Смещение по горизонтали",                        Face::None,    Ink::None,   true},
    {"zeroHorizontalOffsetButton", "QToolButton", "timeBaseGroup", {120, 48, 23, 22},  "0",                       "Ноль смещения по горизонтали",                   Face::Bold,    Ink::Navy,   true},
    {"horizontalOffsetCaption",    "TextLabel",   "timeBaseGroup", {4, 72, 136, 13},   "Смещение по горизонтали", "",                                               Face::Regular, Ink::Navy,   true},
    // Right column.
    {"sidePanel",                  "QFrame",      "scopeWindow",   {418, 0, 95, 409},  "",                        "",                                               Face::None,    Ink::None,   true},
    {"sweepGroup",                 "QGroupBox",   "sidePanel",     {8, 0, 81, 57},     "Развертка",               "",                                               Face::Bold,    Ink::Navy,   true},
    {"sweepModeButton",            "QToolButton", "sweepGroup",    {8, 16, 65, 17},    "Непрер",                  "",                                               Face::Regular, Ink::Navy,   true},
    {"startButton",                "QToolButton", "sweepGroup",    {8, 32, 65, 17},    "Пуск",                    "Запуск в ждущем режиме",                         Face::Regular, Ink::Maroon, false},
    {"triggerGroup",               "QGroupBox",   "sidePanel",     {8, 64, 81, 41},    "   Синхро  ",             "",                                               Face::Bold,    Ink::Navy,   true},
    {"triggerButton",              "QToolButton", "triggerGroup",  {8, 16, 65, 17},    "Выкл",                    "Операция: Включить или Выключить синхронизацию", Face::Regular, Ink::Navy,   true},
    {"settingsGroup",              "QGroupBox",   "sidePanel",     {8, 112, 81, 113},  "  Настройка ",            "",                                               Face::Regular, Ink::Navy,   true},
    {"calibrateButton",            "QToolButton", "settingsGroup", {8, 16, 65, 22},    "Калибр Y",                "",                                               Face::Regular, Ink::Navy,   true},
    {"calibrationEntry",           "QLineEdit",   "settingsGroup", {8, 16, 65, 21},    "",                        "Введите истинную величину, мВ, нажмите Enter",   Face::Regular, Ink::Navy,   false},
    {"refreshEntry",               "QLineEdit",   "settingsGroup", {8, 48, 65, 21},    "",                        "Обновление, мс. После ввода нажмите Enter",      Face::Regular, Ink::Navy,   true},
    {"sampleRateBox",              "QComboBox",   "settingsGroup", {8, 76, 65, 21},    "",                        "Частота дискретизации, Гц",                      Face::Regular, Ink::Navy,   true},
    {"helpButton",                 "QToolButton", "sidePanel",     {64, 272, 23, 22},  "?",                       "Помощь (F1)",                                    Face::Bold,    Ink::Maroon, true},
    {"versionLabel",               "TextLabel",   "sidePanel",     {12, 290, 39, 10},  "Версия 1.0",              "",                                               Face::Small,   Ink::Navy,   true},
    {"logoGroup",                  "QGroupBox",   "sidePanel",     {8, 300, 81, 70},   "",                        "",                                               Face::None,    Ink::None,   true},
    {"logo",                       "QLabel",      "logoGroup",     {2, 8, 76, 41},     "",                        "Кольвента",                                      Face::None,    Ink::None,   true},
    {"copyrightLabel",             "TextLabel",   "logoGroup",     {12, 48, 49, 10},   "© 2026",                  "",                                               Face::Small,   Ink::Navy,   true},
    {"productLabel",               "TextLabel",   "logoGroup",     {4, 58, 73, 10},    "Осциллограф",             "",                                               Face::Small,   Ink::Navy,   true},
    {"openArchiveButton",          "QToolButton", "sidePanel",     {8, 376, 23, 22},   "",                        "Архив осциллограмм (F3)",                        Face::None,    Ink::None,   true},
    {"backToLiveButton",           "QToolButton", "sidePanel",     {32, 376, 23, 22},  "",                        "Возврат к осциллогафированию (Esc)",             Face::None,    Ink::None,   true},
    {"storeButton",                "QToolButton", "sidePanel",     {64, 376, 23, 22},  "",                        "Поместить в архив (F2)",                         Face::None,    Ink::None,   true},
};
// clang-format on

QString textOf(const QWidget *widget)
{
    // Kinds of control without a text of their own, such as frames and sliders, fall through to
    // the null string at the end, which compares equal to the empty text of their rows.
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    // For an editable box this is what stands in its edit field, which need not be one of its
    // items.
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    return {};
}

// The palette role a kind of control paints its own text with.
QPalette::ColorRole textRole(const QWidget *widget)
{
    // Qt keeps separate palette colours for buttons, for entry fields and for the rest. Reading
    // the wrong role would compare a colour the control does not write its text with.
    if (qobject_cast<const QAbstractButton *>(widget))
        return QPalette::ButtonText;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget))
        return QPalette::Text;
    return QPalette::WindowText;
}

class LayoutTest : public WindowTest {};

// Walks the table and compares one control at a time. A difference is recorded and the walk goes
// on, while a missing control or parent ends the test, because the checks after it would use a
// null pointer.
TEST_F(LayoutTest, EveryControlAsInTheLayoutTables)
{
    for (const ControlRow &row : Layout) {
        // Adds the control's name to failures inside the loop, which otherwise would not tell the
        // row.
        SCOPED_TRACE(row.name);
        QWidget *widget = control(*window, row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(row.kind)) << widget->metaObject()->className();
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(row.parent));
        // Cyrillic and Latin letters that look alike are different characters here, so a caption
        // retyped on another keyboard layout can fail while looking right.
        EXPECT_EQ(textOf(widget), QString::fromUtf8(row.text));
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(row.hint));
        EXPECT_EQ(widget->isVisibleTo(window.get()), row.visible);

        if (auto *label = qobject_cast<TextLabel *>(widget)) {
            // A label keeps its place and height and is as wide as the layout or its text, whichever
            // is wider.
            const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_EQ(label->pos(), row.geometry.topLeft());
            EXPECT_EQ(label->height(), row.geometry.height());
            // With a layout width of 73, a text measured at 80 pixels expects a label of 80, and
            // one of 60 expects 73. Measuring with the label's own font keeps the check valid
            // where fonts come out wider or narrower.
            EXPECT_EQ(label->width(), std::max(row.geometry.width(), textWidth));
            // The height does not grow with the text, so the font has to fit the layout: the 11
            // pixel faces into 13 pixel labels, the 8 pixel face into 10 pixel ones.
            EXPECT_LE(label->fontMetrics().height(), label->height()) << "text taller than its label";
        } else {
            EXPECT_EQ(widget->geometry(), row.geometry);
        }

        if (row.face != Face::None) {
            const QFont font = widget->font();
            // Pixel sizes, not points, so the expected size does not depend on the screen's
            // resolution.
            EXPECT_EQ(font.pixelSize(), row.face == Face::Small ? 8 : 11);
            EXPECT_EQ(font.bold(), row.face == Face::Bold);
        }
        // Rows with Ink::None have to be skipped, since colourOf gives an invalid colour for them
        // that would match no real one.
        if (row.ink != Ink::None) {
            EXPECT_EQ(widget->palette().color(textRole(widget)), colourOf(row.ink));
        }
    }
}

// Every control of the window is named, and the layout tables hold every one of them: a control
// added without a row, or a row without its control, shows here.
TEST_F(LayoutTest, TheTablesHoldEveryControlOfTheWindow)
{
    QStringList tabled;
    for (const ControlRow &row : Layout)
        tabled << QString::fromUtf8(row.name);
    // Both lists are sorted before they are compared, because the table goes panel by panel and
    // findChildren follows the order of the widget tree.
    tabled.sort();
    // removeDuplicates returns how many entries it dropped; anything but 0 means that a name
    // stands in two rows.
    EXPECT_EQ(tabled.removeDuplicates(), 0);

    QStringList named;
    for (QWidget *widget : window->findChildren<QWidget *>(Qt::FindChildrenRecursively)) {
        // The toolkit's own parts of a control (a combo box's line edit, its list's popup) are the
        // control's.
        if (widget->window() != window.get() || qobject_cast<QComboBox *>(widget->parentWidget()))
            continue;
        // A control without a name adds an empty string, which no row has, so forgetting to name a
        // control also fails the comparison.
        named << widget->objectName();
    }
    named.sort();
    // Comparing the whole lists catches both directions, and a name given to two controls as well,
    // since it would then stand twice on this side.
    EXPECT_EQ(named, tabled);
}

TEST_F(LayoutTest, FixedWindowWithTitleIconAndButtonFace)
{
    EXPECT_EQ(window->objectName(), QLatin1String("scopeWindow"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Осциллограф"));
    // The panels fill this size: the right column starts at 418 and is 95 wide, which makes 513,
    // and the screen's 304 rows plus the control panel's 105 make 409. Equal minimum and maximum
    // sizes keep the user from resizing it.
    EXPECT_EQ(window->size(), QSize(513, 409));
    EXPECT_EQ(window->minimumSize(), QSize(513, 409));
    EXPECT_EQ(window->maximumSize(), QSize(513, 409));
    const Qt::WindowFlags flags = window->windowFlags();
    // A window of fixed size has nothing to maximise to, so that button is off while minimise,
    // system menu and close stay.
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));

    const QIcon icon = window->windowIcon();
    // Asserted before the sizes are looked at, so a missing icon is reported as such and not as a
    // missing size.
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));

    // Compares two roles of the same palette instead of naming a colour, so the check holds under
    // whatever colour scheme the tests run.
    EXPECT_EQ(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
    EXPECT_TRUE(window->autoFillBackground());
    // The same size and weight as Face::Regular in the tables; Qt hands a window's font down to
    // the controls that set none of their own.
    EXPECT_EQ(window->font().pixelSize(), 11);
    EXPECT_FALSE(window->font().bold());
}

TEST_F(LayoutTest, LabelsAndSyncButtonBeforeStartUp)
{
    expectLayoutCaptions(*window);
    // Before start-up the switch is still off and the entry still empty, so a value found in them
    // here would have been written too early.
    EXPECT_FALSE(control<QCheckBox>(*window, "channelBSwitch")->isChecked());
    EXPECT_TRUE(control<QLineEdit>(*window, "refreshEntry")->text().isEmpty());
}

TEST_F(LayoutTest, SpinnersSlidersAndRateBox)
{
    // What differs between the three spinners; the lower end, the starting position and the
    // wrapping are the same and are checked directly in the loop.
    struct SpinnerRow {
        UpDown *spinner;
        Qt::Orientation orientation;
        int maximum;
    };
    for (const SpinnerRow &row :
         {SpinnerRow{control<UpDown>(*window, "timeBaseSpinner"), Qt::Horizontal, 7},
          SpinnerRow{control<UpDown>(*window, "sensitivityASpinner"), Qt::Vertical, 10},
          SpinnerRow{control<UpDown>(*window, "sensitivityBSpinner"), Qt::Vertical, 10}}) {
        SCOPED_TRACE(row.spinner->objectName().toStdString());
        EXPECT_EQ(row.spinner->orientation(), row.orientation);
        EXPECT_EQ(row.spinner->minimum(), 1);
        // One position for each step: 7 timebases and 10 dividers. Tables indexed by position
        // minus 1 need exactly that many entries.
        EXPECT_EQ(row.spinner->maximum(), row.maximum);
        EXPECT_EQ(row.spinner->position(), 1);
        // The spinner itself wraps from one end to the other. The arrow keys on the window do not,
        // so that limit has to come from the window's key handling and not from the spinner.
        EXPECT_TRUE(row.spinner->wrap());
    }

    // What differs between the track bars; range and ticks are common to them.
    struct SliderRow {
        QSlider *bar;
        int position;
        int lineStep;
    };
    // The channel offsets start at 1 and move by 1, the horizontal offset starts at 0 and moves by
    // 2. An arrow key on the focused horizontal bar therefore takes it from 20 to 18.
    for (const SliderRow &row : {SliderRow{control<QSlider>(*window, "offsetASlider"), 1, 1},
                                 SliderRow{control<QSlider>(*window, "offsetBSlider"), 1, 1},
                                 SliderRow{control<QSlider>(*window, "horizontalOffsetSlider"), 0, 2}}) {
        SCOPED_TRACE(row.bar->objectName().toStdString());
        EXPECT_EQ(row.bar->orientation(), Qt::Horizontal);
        EXPECT_EQ(row.bar->minimum(), -100);
        EXPECT_EQ(row.bar->maximum(), 100);
        EXPECT_EQ(row.bar->value(), row.position);
        // From -100 to 100 in steps of 20 makes 11 ticks, with one at 0.
        EXPECT_EQ(row.bar->tickInterval(), 20);
        // The interval alone draws nothing: a QSlider has no ticks until a side is chosen for
        // them.
        EXPECT_NE(row.bar->tickPosition(), QSlider::NoTicks);
        EXPECT_EQ(row.bar->singleStep(), row.lineStep);
    }

    QComboBox *rates = control<QComboBox>(*window, "sampleRateBox");
    // Editable, so a rate that is not in the list can be typed in.
    EXPECT_TRUE(rates->isEditable());
    QStringList items;
    for (int i = 0; i < rates->count(); ++i)
        items << rates->itemText(i);
    // The order matters as well as the values: a step down from the item at index 1, 44100, has to
    // reach 48000.
    EXPECT_EQ(items, QStringList({"22050", "44100", "48000", "96000", "192000"}));
    // Filling an empty combo box normally makes its first item current, so an empty text here
    // shows that the window leaves the rate unset until start-up.
    EXPECT_TRUE(rates->currentText().isEmpty());
}

// Follows Qt's focus chain once round the window and notes the controls of interest in the order
// they come up.
TEST_F(LayoutTest, TabOrderThroughTheWindow)
{
    // The chain also holds labels, panels and buttons that Tab passes over, so the walk picks out
    // these names. The calibration entry has its place in the order although it is hidden at this
    // point.
    const QStringList focusable = {
        "offsetASlider", "offsetBSlider",    "channelBSwitch", "horizontalOffsetSlider",
        "sampleRateBox", "calibrationEntry", "refreshEntry"};
    QStringList order;
    QWidget *widget = window.get();
    // The chain is a ring, so the walk ends when it is back at the window. It starts there too,
    // which is why the condition is tested after the step and not before it.
    do {
        widget = widget->nextInFocusChain();
        // The second condition keeps a name from being listed twice. The window's own name is not
        // among the wanted ones, so the last step adds nothing.
        if (focusable.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order << widget->objectName();
    } while (widget != window.get());
    // A control missing from the chain fails here as well as a wrong order, since the lists are
    // compared whole.
    EXPECT_EQ(order, focusable);
    // The first control in the order has the focus when the window comes up.
    EXPECT_EQ(QApplication::focusWidget(), control<QSlider>(*window, "offsetASlider"));
    // Speed buttons and spinners never take it.
    for (QWidget *w : std::initializer_list<QWidget *>{
             control<QToolButton>(*window, "triggerButton"), control<QToolButton>(*window, "calibrateButton"),
             control<UpDown>(*window, "timeBaseSpinner"), control<UpDown>(*window, "sensitivityASpinner"),
             control<UpDown>(*window, "sensitivityBSpinner")})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
}

// Nothing is cut off or overlaps: each control lies inside its parent, texts fit their controls,
// and no two shown controls of one parent overlap, except the archive label and picture that lie
// over the screen by design and the two captions whose top row the drawing lets touch the bottom
// row of the control above them.
TEST_F(LayoutTest, NothingClippedOrOverlapping)
{
    // Left out of the overlap check on whichever side they turn up, as the row or as the sibling.
    const QSet<QString> overScreen = {"archivePicture", "archiveBanner"};
    // The pairs are entered both ways round, because the loop meets each pair twice, once from the
    // row of either control.
    const QSet<QPair<QString, QString>> touching = {{"horizontalOffsetSlider", "horizontalOffsetCaption"},
                                                    {"horizontalOffsetCaption", "horizontalOffsetSlider"},
                                                    {"logo", "copyrightLabel"},
                                                    {"copyrightLabel", "logo"}};
    for (const ControlRow &row : Layout) {
        SCOPED_TRACE(row.name);
        QWidget *widget = control(*window, row.name);
        ASSERT_NE(widget, nullptr);
        // A control's geometry is given in its parent's coordinates, and the parent's rect()
        // starts at 0, 0, so the two can be compared directly. The real geometry is used, so a
        // label that grew with its text is caught when it reaches past the edge.
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry())) << "outside its parent";

        const QString text = textOf(widget);
        // Group boxes are left to the check that follows, which allows for more than the bare
        // width of the title.
        if (!text.isEmpty() && !qobject_cast<QGroupBox *>(widget)) {
            EXPECT_LE(widget->fontMetrics().horizontalAdvance(text), widget->width()) << "text cut off";
        }
        if (auto *box = qobject_cast<QGroupBox *>(widget)) {
            // 8 pixels are added to the title's width: in a box 81 wide, such as sweepGroup, the
            // title may take up to 73.
            EXPECT_LE(8 + box->fontMetrics().horizontalAdvance(box->title()), box->width())
                << "caption cut off";
        }

        // Hidden controls have passed the checks above but are not compared with their siblings,
        // since some share a place on purpose: the calibration entry lies at 8, 16 just where the
        // calibrate button is.
        if (!widget->isVisibleTo(window.get()))
            continue;
        // Siblings share one coordinate system, so their geometries can be intersected as they
        // are. Overlaps deeper down are found from the rows of the inner controls.
        for (QWidget *sibling : widget->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // The control itself has to be skipped, as it would overlap itself. A sibling without
            // a name has no row in the tables and is passed over too.
            if (sibling == widget || !sibling->isVisibleTo(window.get()) || sibling->objectName().isEmpty())
                continue;
            if (overScreen.contains(row.name) || overScreen.contains(sibling->objectName()))
                continue;
            if (touching.contains({row.name, sibling->objectName()})) {
                EXPECT_EQ(widget->geometry().intersected(sibling->geometry()).height(), 1);
                continue;
            }
            // Controls that merely adjoin pass: screenPanel ends at row 303 and controlPanel
            // starts at 304, so they share no pixel.
            EXPECT_FALSE(widget->geometry().intersects(sibling->geometry()))
                << "overlaps " << sibling->objectName().toStdString();
        }
    }
}

} // namespace
