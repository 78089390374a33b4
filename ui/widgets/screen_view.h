#pragma once
// The picture control that shows the oscillograph's screen: it paints the Screen's image at its
// top-left corner, unscaled. The display draws into the Screen; the window asks for a repaint when
// a frame is complete.

#include <QWidget>

class Screen;

class ScreenView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenView(const Screen &screen, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Screen &m_screen;
};
