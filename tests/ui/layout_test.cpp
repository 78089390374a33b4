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

enum class Ink { None, Navy, Green, Maroon, White };
enum class Face { None, Regular, Bold, Small };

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

struct ControlRow {
    const char *name;
    const char *kind;
    const char *parent;
    QRect geometry;
    const char *text;
    const char *hint;
    Face face;
    Ink ink;
    bool visible;
};

// The layout tables of the window, as the instrument's drawing gives them.
const ControlRow Layout[] = {
    // Screen panel.
    {"Panel2", "QFrame", "Form2", {0, 0, 417, 304}, "", "", Face::None, Ink::None, true},
    {"Image1", "ScreenView", "Panel2", {2, 2, 413, 300}, "", "", Face::None, Ink::None, true},
    {"Image3", "QLabel", "Panel2", {32, 32, 105, 105}, "", "", Face::None, Ink::None, true},
    {"Label1",
     "TextLabel",
     "Panel2",
     {264, 16, 136, 13},
     "Осциллограмма из архива",
     "",
     Face::Regular,
     Ink::White,
     false},
    // Control panel.
    {"Panel1", "QFrame", "Form2", {0, 304, 417, 105}, "", "", Face::None, Ink::None, true},
    {"GroupBox1", "QGroupBox", "Panel1", {8, 8, 241, 89}, "Y", "", Face::Bold, Ink::Navy, true},
    {"Label3", "TextLabel", "GroupBox1", {8, 16, 9, 13}, "А", "", Face::Bold, Ink::Green, true},
    {"Label7", "TextLabel", "GroupBox1", {8, 48, 9, 13}, "В", "", Face::Bold, Ink::Maroon, true},
    {"Label11", "TextLabel", "GroupBox1", {8, 72, 19, 13}, "Кан", "", Face::Regular, Ink::Navy, true},
    {"Label8", "TextLabel", "GroupBox1", {38, 72, 50, 13}, "Делитель", "", Face::Regular, Ink::Navy, true},
    {"Label2",
     "TextLabel",
     "GroupBox1",
     {100, 72, 125, 13},
     "Смещение по вертикали",
     "",
     Face::Regular,
     Ink::Navy,
     true},
    {"UpDown2",
     "UpDown",
     "GroupBox1",
     {40, 12, 17, 25},
     "",
     "Чувствительность А (вертик. стрелки)",
     Face::None,
     Ink::None,
     true},
    {"UpDown3",
     "UpDown",
     "GroupBox1",
     {40, 44, 17, 25},
     "",
     "Чувствительность В (вертик. стрелки)",
     Face::None,
     Ink::None,
     true},
    {"Label9",
     "TextLabel",
     "GroupBox1",
     {64, 16, 15, 13},
     "L9",
     "Делитель по к. А",
     Face::Bold,
     Ink::Green,
     true},
    {"Label10",
     "TextLabel",
     "GroupBox1",
     {64, 48, 22, 13},
     "L10",
     "Делитель по к. В",
     Face::Bold,
     Ink::Maroon,
     true},
    {"CheckBox1",
     "QCheckBox",
     "GroupBox1",
     {20, 48, 17, 17},
     "",
     "Канал включить/выключить",
     Face::None,
     Ink::None,
     true},
    {"TrackBar3",
     "QSlider",
     "GroupBox1",
     {96, 16, 105, 20},
     "",
     "Смещение по к. А",
     Face::None,
     Ink::None,
     true},
    {"TrackBar5",
     "QSlider",
     "GroupBox1",
     {96, 48, 105, 20},
     "",
     "Смещение по к. В",
     Face::None,
     Ink::None,
     true},
    {"SpeedButton9",
     "QToolButton",
     "GroupBox1",
     {208, 16, 23, 22},
     "0",
     "Ноль смещения по к. А (0)",
     Face::Bold,
     Ink::Green,
     true},
    {"SpeedButton10",
     "QToolButton",
     "GroupBox1",
     {208, 48, 23, 22},
     "0",
     "Ноль смещения по к. B (0)",
     Face::Bold,
     Ink::Maroon,
     true},
    {"GroupBox3", "QGroupBox", "Panel1", {256, 8, 153, 89}, "X", "", Face::Bold, Ink::Navy, true},
    {"UpDown1",
     "UpDown",
     "GroupBox3",
     {16, 16, 25, 17},
     "",
     "Диапазон развертки (гориз. стрелки)",
     Face::None,
     Ink::None,
     true},
    {"Label6", "TextLabel", "GroupBox3", {48, 16, 15, 13}, "L6", "", Face::Bold, Ink::Navy, true},
    {"Label4", "TextLabel", "GroupBox3", {88, 16, 51, 13}, "мкс/дел", "", Face::Bold, Ink::Navy, true},
    {"TrackBar1",
     "QSlider",
     "GroupBox3",
     {4, 48, 109, 25},
     "",
     "Смещение по горизонтали",
     Face::None,
     Ink::None,
     true},
    {"SpeedButton3",
     "QToolButton",
     "GroupBox3",
     {120, 48, 23, 22},
     "0",
     "Ноль смещения по горизонтали",
     Face::Bold,
     Ink::Navy,
     true},
    {"Label5",
     "TextLabel",
     "GroupBox3",
     {4, 72, 136, 13},
     "Смещение по горизонтали",
     "",
     Face::Regular,
     Ink::Navy,
     true},
    // Right column.
    {"Panel3", "QFrame", "Form2", {418, 0, 95, 409}, "", "", Face::None, Ink::None, true},
    {"GroupBox5", "QGroupBox", "Panel3", {8, 0, 81, 57}, "Развертка", "", Face::Bold, Ink::Navy, true},
    {"SpeedButton11",
     "QToolButton",
     "GroupBox5",
     {8, 16, 65, 17},
     "Непрер",
     "",
     Face::Regular,
     Ink::Navy,
     true},
    {"SpeedButton1",
     "QToolButton",
     "GroupBox5",
     {8, 32, 65, 17},
     "Пуск",
     "Запуск в ждущем режиме",
     Face::Regular,
     Ink::Maroon,
     false},
    {"GroupBox2", "QGroupBox", "Panel3", {8, 64, 81, 41}, "   Синхро  ", "", Face::Bold, Ink::Navy, true},
    {"SpeedButton2",
     "QToolButton",
     "GroupBox2",
     {8, 16, 65, 17},
     "Выкл",
     "Операция: Включить или Выключить синхронизацию",
     Face::Regular,
     Ink::Navy,
     true},
    {"GroupBox4",
     "QGroupBox",
     "Panel3",
     {8, 112, 81, 113},
     "  Настройка ",
     "",
     Face::Regular,
     Ink::Navy,
     true},
    {"SpeedButton4",
     "QToolButton",
     "GroupBox4",
     {8, 16, 65, 22},
     "Калибр Y",
     "",
     Face::Regular,
     Ink::Navy,
     true},
    {"Edit1",
     "QLineEdit",
     "GroupBox4",
     {8, 16, 65, 21},
     "",
     "Введите истинную величину, мВ, нажмите Enter",
     Face::Regular,
     Ink::Navy,
     false},
    {"Edit2",
     "QLineEdit",
     "GroupBox4",
     {8, 48, 65, 21},
     "",
     "Обновление, мс. После ввода нажмите Enter",
     Face::Regular,
     Ink::Navy,
     true},
    {"ComboBox4",
     "QComboBox",
     "GroupBox4",
     {8, 76, 65, 21},
     "",
     "Частота дискретизации, Гц",
     Face::Regular,
     Ink::Navy,
     true},
    {"SpeedButton7",
     "QToolButton",
     "Panel3",
     {64, 272, 23, 22},
     "?",
     "Помощь (F1)",
     Face::Bold,
     Ink::Maroon,
     true},
    {"Label12", "TextLabel", "Panel3", {12, 290, 39, 10}, "Версия 1.0", "", Face::Small, Ink::Navy, true},
    {"GroupBox6", "QGroupBox", "Panel3", {8, 300, 81, 70}, "", "", Face::None, Ink::None, true},
    {"Image2", "QLabel", "GroupBox6", {2, 8, 76, 41}, "", "Кольвента", Face::None, Ink::None, true},
    {"Label14", "TextLabel", "GroupBox6", {12, 48, 49, 10}, "© 2026", "", Face::Small, Ink::Navy, true},
    {"Label15", "TextLabel", "GroupBox6", {4, 58, 73, 10}, "Осциллограф", "", Face::Small, Ink::Navy, true},
    {"SpeedButton5",
     "QToolButton",
     "Panel3",
     {8, 376, 23, 22},
     "",
     "Архив осциллограмм (F3)",
     Face::None,
     Ink::None,
     true},
    {"SpeedButton8",
     "QToolButton",
     "Panel3",
     {32, 376, 23, 22},
     "",
     "Возврат к осциллогафированию (Esc)",
     Face::None,
     Ink::None,
     true},
    {"SpeedButton6",
     "QToolButton",
     "Panel3",
     {64, 376, 23, 22},
     "",
     "Поместить в архив (F2)",
     Face::None,
     Ink::None,
     true},
};

QString textOf(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    return {};
}

// The palette role a kind of control paints its own text with.
QPalette::ColorRole textRole(const QWidget *widget)
{
    if (qobject_cast<const QAbstractButton *>(widget))
        return QPalette::ButtonText;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget))
        return QPalette::Text;
    return QPalette::WindowText;
}

class LayoutTest : public FormTest {};

TEST_F(LayoutTest, EveryControlAsInTheLayoutTables)
{
    for (const ControlRow &row : Layout) {
        SCOPED_TRACE(row.name);
        QWidget *widget = control(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(row.kind)) << widget->metaObject()->className();
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(row.parent));
        EXPECT_EQ(textOf(widget), QString::fromUtf8(row.text));
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(row.hint));
        EXPECT_EQ(widget->isVisibleTo(form.get()), row.visible);

        if (auto *label = qobject_cast<TextLabel *>(widget)) {
            // A label keeps its place and height and is as wide as the layout or its text, whichever
            // is wider.
            const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_EQ(label->pos(), row.geometry.topLeft());
            EXPECT_EQ(label->height(), row.geometry.height());
            EXPECT_EQ(label->width(), std::max(row.geometry.width(), textWidth));
            EXPECT_LE(label->fontMetrics().height(), label->height()) << "text taller than its label";
        } else {
            EXPECT_EQ(widget->geometry(), row.geometry);
        }

        if (row.face != Face::None) {
            const QFont font = widget->font();
            EXPECT_EQ(font.pixelSize(), row.face == Face::Small ? 8 : 11);
            EXPECT_EQ(font.bold(), row.face == Face::Bold);
        }
        if (row.ink != Ink::None) {
            EXPECT_EQ(widget->palette().color(textRole(widget)), colourOf(row.ink));
        }
    }
}

TEST_F(LayoutTest, AccessorsNameTheirControls)
{
    const std::map<QString, QWidget *> accessors = {
        {"Panel1", form->Panel1()},
        {"Panel2", form->Panel2()},
        {"Panel3", form->Panel3()},
        {"Image1", form->Image1()},
        {"Image2", form->Image2()},
        {"Image3", form->Image3()},
        {"Label1", form->Label1()},
        {"Label2", form->Label2()},
        {"Label3", form->Label3()},
        {"Label4", form->Label4()},
        {"Label5", form->Label5()},
        {"Label6", form->Label6()},
        {"Label7", form->Label7()},
        {"Label8", form->Label8()},
        {"Label9", form->Label9()},
        {"Label10", form->Label10()},
        {"Label11", form->Label11()},
        {"Label12", form->Label12()},
        {"Label14", form->Label14()},
        {"Label15", form->Label15()},
        {"GroupBox1", form->GroupBox1()},
        {"GroupBox2", form->GroupBox2()},
        {"GroupBox3", form->GroupBox3()},
        {"GroupBox4", form->GroupBox4()},
        {"GroupBox5", form->GroupBox5()},
        {"GroupBox6", form->GroupBox6()},
        {"SpeedButton1", form->SpeedButton1()},
        {"SpeedButton2", form->SpeedButton2()},
        {"SpeedButton3", form->SpeedButton3()},
        {"SpeedButton4", form->SpeedButton4()},
        {"SpeedButton5", form->SpeedButton5()},
        {"SpeedButton6", form->SpeedButton6()},
        {"SpeedButton7", form->SpeedButton7()},
        {"SpeedButton8", form->SpeedButton8()},
        {"SpeedButton9", form->SpeedButton9()},
        {"SpeedButton10", form->SpeedButton10()},
        {"SpeedButton11", form->SpeedButton11()},
        {"UpDown1", form->UpDown1()},
        {"UpDown2", form->UpDown2()},
        {"UpDown3", form->UpDown3()},
        {"TrackBar1", form->TrackBar1()},
        {"TrackBar3", form->TrackBar3()},
        {"TrackBar5", form->TrackBar5()},
        {"CheckBox1", form->CheckBox1()},
        {"ComboBox4", form->ComboBox4()},
        {"Edit1", form->Edit1()},
        {"Edit2", form->Edit2()},
    };
    EXPECT_EQ(accessors.size(), std::size(Layout));
    for (const auto &[name, widget] : accessors) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName(), name);
        EXPECT_TRUE(form->isAncestorOf(widget));
    }
}

TEST_F(LayoutTest, FixedWindowWithTitleIconAndButtonFace)
{
    EXPECT_EQ(form->objectName(), QLatin1String("Form2"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Осциллограф"));
    EXPECT_EQ(form->size(), QSize(513, 409));
    EXPECT_EQ(form->minimumSize(), QSize(513, 409));
    EXPECT_EQ(form->maximumSize(), QSize(513, 409));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));

    const QIcon icon = form->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));

    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    EXPECT_TRUE(form->autoFillBackground());
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_FALSE(form->font().bold());
}

TEST_F(LayoutTest, LabelsAndSyncButtonBeforeStartUp)
{
    expectLayoutCaptions(*form);
    EXPECT_FALSE(form->CheckBox1()->isChecked());
    EXPECT_TRUE(form->Edit2()->text().isEmpty());
}

TEST_F(LayoutTest, SpinnersTrackBarsAndRateBox)
{
    struct SpinnerRow {
        UpDown *spinner;
        Qt::Orientation orientation;
        int maximum;
    };
    for (const SpinnerRow &row :
         {SpinnerRow{form->UpDown1(), Qt::Horizontal, 7}, SpinnerRow{form->UpDown2(), Qt::Vertical, 10},
          SpinnerRow{form->UpDown3(), Qt::Vertical, 10}}) {
        SCOPED_TRACE(row.spinner->objectName().toStdString());
        EXPECT_EQ(row.spinner->orientation(), row.orientation);
        EXPECT_EQ(row.spinner->minimum(), 1);
        EXPECT_EQ(row.spinner->maximum(), row.maximum);
        EXPECT_EQ(row.spinner->position(), 1);
        EXPECT_TRUE(row.spinner->wrap());
    }

    struct TrackBarRow {
        QSlider *bar;
        int position;
        int lineStep;
    };
    for (const TrackBarRow &row : {TrackBarRow{form->TrackBar3(), 1, 1}, TrackBarRow{form->TrackBar5(), 1, 1},
                                   TrackBarRow{form->TrackBar1(), 0, 2}}) {
        SCOPED_TRACE(row.bar->objectName().toStdString());
        EXPECT_EQ(row.bar->orientation(), Qt::Horizontal);
        EXPECT_EQ(row.bar->minimum(), -100);
        EXPECT_EQ(row.bar->maximum(), 100);
        EXPECT_EQ(row.bar->value(), row.position);
        EXPECT_EQ(row.bar->tickInterval(), 20);
        EXPECT_NE(row.bar->tickPosition(), QSlider::NoTicks);
        EXPECT_EQ(row.bar->singleStep(), row.lineStep);
    }

    QComboBox *rates = form->ComboBox4();
    EXPECT_TRUE(rates->isEditable());
    QStringList items;
    for (int i = 0; i < rates->count(); ++i)
        items << rates->itemText(i);
    EXPECT_EQ(items, QStringList({"22050", "44100", "48000", "96000", "192000"}));
    EXPECT_TRUE(rates->currentText().isEmpty());
}

TEST_F(LayoutTest, TabOrderThroughTheWindow)
{
    const QStringList focusable = {"TrackBar3", "TrackBar5", "CheckBox1", "TrackBar1",
                                   "ComboBox4", "Edit1",     "Edit2"};
    QStringList order;
    QWidget *widget = form.get();
    do {
        widget = widget->nextInFocusChain();
        if (focusable.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order << widget->objectName();
    } while (widget != form.get());
    EXPECT_EQ(order, focusable);
    // The first control in the order has the focus when the window comes up.
    EXPECT_EQ(QApplication::focusWidget(), form->TrackBar3());
    // Speed buttons and spinners never take it.
    for (QWidget *w : std::initializer_list<QWidget *>{form->SpeedButton2(), form->SpeedButton4(),
                                                       form->UpDown1(), form->UpDown2(), form->UpDown3()})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
}

// Nothing is cut off or overlaps: each control lies inside its parent, texts fit their controls,
// and no two shown controls of one parent overlap, except the archive label and picture that lie
// over the screen by design and the two captions whose top row the drawing lets touch the bottom
// row of the control above them.
TEST_F(LayoutTest, NothingClippedOrOverlapping)
{
    const QSet<QString> overScreen = {"Image3", "Label1"};
    const QSet<QPair<QString, QString>> touching = {
        {"TrackBar1", "Label5"}, {"Label5", "TrackBar1"}, {"Image2", "Label14"}, {"Label14", "Image2"}};
    for (const ControlRow &row : Layout) {
        SCOPED_TRACE(row.name);
        QWidget *widget = control(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry())) << "outside its parent";

        const QString text = textOf(widget);
        if (!text.isEmpty() && !qobject_cast<QGroupBox *>(widget)) {
            EXPECT_LE(widget->fontMetrics().horizontalAdvance(text), widget->width()) << "text cut off";
        }
        if (auto *box = qobject_cast<QGroupBox *>(widget)) {
            EXPECT_LE(8 + box->fontMetrics().horizontalAdvance(box->title()), box->width())
                << "caption cut off";
        }

        if (!widget->isVisibleTo(form.get()))
            continue;
        for (QWidget *sibling : widget->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (sibling == widget || !sibling->isVisibleTo(form.get()) || sibling->objectName().isEmpty())
                continue;
            if (overScreen.contains(row.name) || overScreen.contains(sibling->objectName()))
                continue;
            if (touching.contains({row.name, sibling->objectName()})) {
                EXPECT_EQ(widget->geometry().intersected(sibling->geometry()).height(), 1);
                continue;
            }
            EXPECT_FALSE(widget->geometry().intersects(sibling->geometry()))
                << "overlaps " << sibling->objectName().toStdString();
        }
    }
}

} // namespace
