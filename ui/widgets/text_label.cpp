/*
 * Every change of text, layout width or font made through these methods ends in fitText(), which
 * recomputes the width.
 */
#include "text_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

TextLabel::TextLabel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

void TextLabel::setText(const QString &text)
{
    QLabel::setText(text);
    fitText();
}

void TextLabel::setLayoutWidth(int width)
{
    m_layoutWidth = width;
    fitText();
}

void TextLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitText();
}

void TextLabel::fitText()
{
    const int needed = fontMetrics().horizontalAdvance(text());
    // With a layout width of 60, a text needing 75 gives 75, and a later one needing 40 gives 60.
    resize(std::max(m_layoutWidth, needed), height());
}
