#pragma once
// The makers of the window's controls: each places a control in its parent at 96 dots per inch,
// names it, and gives it its face, colour and hint. Every panel of the window is built with them,
// so that all controls of a kind look alike.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QFrame;
class QGroupBox;
class QIcon;
class QLineEdit;
class QSlider;
class QToolButton;
class QWidget;
class TextLabel;
class UpDown;

enum class Face { Regular, Bold, Small };

// The window's inks.
inline const QColor Navy(0, 0, 128);
inline const QColor Green(0, 128, 0);
inline const QColor Maroon(128, 0, 0);

// The window's face: the desktop's sans face, 11 pixels high (8 points at 96 dpi), or 8 pixels for
// the small notices.
QFont faceFont(Face face);
// A control's text colour, whichever role its kind paints text with.
void setTextColour(QWidget *widget, const QColor &colour);

// Names `widget` and puts it at `geometry` in its parent.
template <typename Widget> Widget *placed(Widget *widget, const char *name, const QRect &geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// A panel with a raised outer and a lowered inner bevel, one pixel each.
void makePanelFrame(QFrame *panel, const char *name, const QRect &geometry);
QGroupBox *makeGroupBox(QWidget *parent, const char *name, const QRect &geometry, const QString &title,
                        Face face, const QColor &colour);
TextLabel *makeLabel(QWidget *parent, const char *name, const QRect &geometry, const QString &text, Face face,
                     const QColor &colour);
// Buttons are flat and never take the focus, so a click leaves the focus where it was.
QToolButton *makeTextButton(QWidget *parent, const char *name, const QRect &geometry, const QString &caption,
                            const QString &hint, Face face, const QColor &colour);
QToolButton *makeGlyphButton(QWidget *parent, const char *name, const QRect &geometry, const QString &hint,
                             const QIcon &glyph);
// A horizontal slider over -100..100 with a tick every 20.
QSlider *makeSlider(QWidget *parent, const char *name, const QRect &geometry, const QString &hint,
                    int position);
// A spinner over 1..maximum that wraps at its ends, at position 1.
UpDown *makeSpinner(QWidget *parent, const char *name, const QRect &geometry, Qt::Orientation orientation,
                    int maximum, const QString &hint);
QLineEdit *makeEdit(QWidget *parent, const char *name, const QRect &geometry, const QString &hint);
