#pragma once
// A group box drawn the instrument's way: an etched frame whose top edge runs through the middle
// of the caption's line, the caption set into it at the left. Children are placed in the box's
// own coordinates, from its top-left corner, whatever the desktop style's margins.

#include <QGroupBox>

class GroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit GroupBox(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
