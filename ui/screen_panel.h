#pragma once
// The window's screen panel: the live screen, on which the acquisition cycle draws its frames, or
// in its place a picture from the archive, at its own size from the top-left corner, under a
// banner that says where it comes from.

#include <QFrame>

class QImage;
class QLabel;
class Screen;
class ScreenView;
class TextLabel;

class ScreenPanel : public QFrame {
    Q_OBJECT
public:
    // The live screen shows `screen`, which outlives the panel.
    ScreenPanel(const Screen &screen, QWidget *parent);

    // A frame has been drawn on the screen: it is painted now rather than at the next pass of the
    // event loop, so that it is on screen before its refresh pause begins.
    void showFrame();
    // The screen was drawn on outside a frame (start-up's empty screen): painted at the next pass.
    void repaintScreen();
    // Start-up: the archive picture takes the live screen's place, hidden until one is shown.
    void placeArchivePicture();

    // A stored picture over the live screen, with the banner; the live screen goes on being drawn.
    void showArchivePicture(const QImage &picture);
    void showLiveScreen();

private:
    ScreenView *m_liveScreen = nullptr;
    QLabel *m_archivePicture = nullptr;
    TextLabel *m_archiveBanner = nullptr;
};
