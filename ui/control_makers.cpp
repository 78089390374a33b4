/*
 * Builds ready-configured Qt widgets for a window laid out at fixed pixel positions. Each control,
 * whether created directly or through makeButton, passes through placed(), which names it,
 * positions it and hands the same pointer back for further set-up. Text-bearing kinds then take a
 * font from faceFont and a palette from setTextColour. The makers create every control with its
 * parent, so Qt deletes it together with that parent and callers keep plain, non-owning pointers.
 * No signals are connected here.
 */
#include "control_makers.h"

#include "widgets/group_box.h"
#include "widgets/text_label.h"
#include "widgets/updown.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

// The face's condensed width is asked for because the captions were measured in a narrow face;
// where the desktop has none, the labels widen to fit (TextLabel) and nothing is cut. Every
// attribute is set explicitly so that no control inherits its group box's bold face.
QFont faceFont(Face face)
{
    // This is a copy of the application font, so the changes below stay with the control that
    // receives it.
    QFont font = QApplication::font();
    font.setStyleHint(QFont::SansSerif);
    font.setStretch(QFont::Condensed);
    // A size in pixels, unlike one in points, does not grow with the screen's resolution, so text
    // keeps its proportion to the fixed geometries. Bold shares the 11 pixels of Regular.
    font.setPixelSize(face == Face::Small ? 8 : 11);
    font.setWeight(face == Face::Bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    return font;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    // Works on a copy of the widget's palette, so roles other than these three keep their colours.
    // setColor without a colour group covers the active, inactive and disabled states alike, hence
    // a disabled control keeps its ink too.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void makePanelFrame(QFrame *panel, const char *name, const QRect &geometry)
{
    placed(panel, name, geometry);
    panel->setFrameStyle(QFrame::Box | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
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
    // The font and the layout width are both in place before the label receives its text.
    label->setLayoutWidth(geometry.width());
    label->setText(text);
    return label;
}

namespace {

// The part common to both button makers; whether the button shows a caption or an icon is left to
// the caller.
QToolButton *makeButton(QWidget *parent, const char *name, const QRect &geometry, const QString &hint)
{
    auto *button = placed(new QToolButton(parent), name, geometry);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    return button;
}

} // namespace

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
    // An upper bound: Qt scales larger icons down to it but does not enlarge smaller ones.
    button->setIconSize(QSize(16, 16));
    return button;
}

QSlider *makeSlider(QWidget *parent, const char *name, const QRect &geometry, const QString &hint,
                    int position)
{
    auto *slider = placed(new QSlider(Qt::Horizontal, parent), name, geometry);
    // The range must precede the value, because a new slider spans 0..99 and clamps: a position of
    // -40 set first would become 0 and stay there. The value is also set before the caller can
    // connect to the slider, so the starting position notifies nobody.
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
    // Positions count from 1, not 0, so `maximum` is also the number of positions.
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
