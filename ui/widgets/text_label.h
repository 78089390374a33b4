#pragma once
// A caption label that sizes itself to its text: it keeps its place and height and grows to the
// right when a text needs more than its width, so a value written into it (a divider, a timebase,
// a wider face than the layout was drawn with) is never cut off. It never shrinks below the width
// it was given.

#include <QLabel>

class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(QWidget *parent = nullptr);

    // Sets the caption and widens the label to fit it. Hides QLabel::setText on purpose: every
    // caption of the window goes through here.
    void setText(const QString &text);

    // The width the label keeps at least, whatever its text.
    void setLayoutWidth(int width);

protected:
    void changeEvent(QEvent *event) override;

private:
    void fitText();

    int m_layoutWidth = 0;
};
