#pragma once
// The picture control that shows the oscillograph's screen: it paints the Screen's image at its
// top-left corner, unscaled. The display draws into the Screen; the window calls showFrame() when
// a frame is complete.

#include <QRegion>
#include <QWidget>

class Screen;

class ScreenView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenView(const Screen &screen, QWidget *parent = nullptr);

    // Puts the whole screen into the window now, before this returns.
    void showFrame();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Screen &m_screen;
    // The whole control, made once: repainting a region that is already made allocates nothing.
    QRegion m_wholeArea;
};
