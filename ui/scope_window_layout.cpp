// Building the window's controls: place, size, texts, hints, faces and colours of every control,
// at 96 dots per inch. On a screen with a larger device-pixel ratio the toolkit scales the whole
// window together, so nothing here reflows.

#include "application_identity.h"
#include "control_makers.h"
#include "control_panel.h"
#include "pictures.h"
#include "scales.h"
#include "scope_window.h"
#include "screen_panel.h"
#include "side_panel.h"
#include "widgets/group_box.h"
#include "widgets/text_label.h"
#include "widgets/updown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <iterator>

ScopeWindow::ScopeWindow(CaptureDevice &device, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_capture(new CaptureService(device, *this, this)),
      m_cycle(m_settings, m_frameControls, *m_capture, m_screen)
{
    setObjectName(QStringLiteral("scopeWindow"));
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
    setWindowIcon(applicationIcon());
    setFixedSize(513, 409);
    setFont(faceFont(Face::Regular));
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    m_screenPanel = new ScreenPanel(m_screen, this);
    m_controlPanel = new ControlPanel(this);
    m_sidePanel = new SidePanel(this);
    setKeyboardOrder();
    connectCommands();
}

// Nothing is deleted by hand: the controls and the capture service are children, deleted by the
// base class after the window's own members, m_cycle and m_screen among them, are gone. Their
// destructors must therefore not use those members.
ScopeWindow::~ScopeWindow() = default;

// The keyboard's order through the window: the control panel's sliders and channel B switch,
// the timebase slider, then the settings column. The spinners and speed buttons take no focus.
void ScopeWindow::setKeyboardOrder()
{
    const std::array<QWidget *, 4> bottom = m_controlPanel->keyboardOrder();
    const std::array<QWidget *, 3> side = m_sidePanel->keyboardOrder();
    QWidget *const order[] = {bottom[0], bottom[1], bottom[2], bottom[3], side[0], side[1], side[2]};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
