/*
 * Stacks the live view, an archive label and a banner as children of one frame, and switches
 * between live and archive by toggling their visibility.
 */
#include "screen_panel.h"

#include "control_makers.h"
#include "screen_setup.h"
#include "widgets/screen_view.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QPixmap>

ScreenPanel::ScreenPanel(const Screen &screen, QWidget *parent) : QFrame(parent)
{
    makePanelFrame(this, "screenPanel", {0, 0, 417, ScreenPanelHeight});

    m_liveScreen = placed(new ScreenView(screen, this), "liveScreen", {2, 2, ScreenWidth, ScreenHeight});

    // The archived picture, shown at its own size from the top-left corner.
    m_archivePicture = placed(new QLabel(this), "archivePicture", {32, 32, 105, 105});
    m_archivePicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_archiveBanner = makeLabel(this, "archiveBanner", {264, 16, 136, 13},
                                QStringLiteral("Осциллограмма из архива"), Face::Regular, Qt::white);
    QPalette opaque = m_archiveBanner->palette();
    // A label fills its own background only with auto-fill on, and then in the Window colour;
    // without both, the picture would show through behind the white text.
    opaque.setColor(QPalette::Window, Qt::black);
    m_archiveBanner->setPalette(opaque);
    m_archiveBanner->setAutoFillBackground(true);
    m_archiveBanner->hide();
}

void ScreenPanel::showFrame()
{
    m_liveScreen->showFrame();
}

void ScreenPanel::repaintScreen()
{
    // update() only queues a paint, so several calls before the event loop runs merge into one.
    m_liveScreen->update();
}

void ScreenPanel::placeArchivePicture()
{
    // Replaces the constructor's 105 by 105 box, which would crop larger pictures.
    m_archivePicture->setGeometry(m_liveScreen->geometry());
    m_archivePicture->hide();
}

void ScreenPanel::showArchivePicture(const QImage &picture)
{
    m_archivePicture->setPixmap(QPixmap::fromImage(picture));
    m_liveScreen->hide();
    m_archivePicture->show();
    m_archiveBanner->show();
    // The banner overlaps the picture, so it must be the upper sibling to stay readable.
    m_archiveBanner->raise();
}

void ScreenPanel::showLiveScreen()
{
    m_liveScreen->show();
    m_archivePicture->hide();
    m_archiveBanner->hide();
}
