// The window's commands: the control handlers, the key preview with its key-down and character
// maps, the synchronisation switch, the offsets, help and the calibration entry.

#include "error_box.h"
#include "file_io.h"
#include "form.h"
#include "numbers.h"
#include "scope_state.h"
#include "screen_view.h"
#include "settings.h"
#include "text_label.h"
#include "updown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <string_view>

namespace {

constexpr char16_t CharEnter = 13;
constexpr char16_t CharEscape = 27;

// The character a key press types, 0 when it types none. Enter and Esc are taken from the key
// itself, since not every platform sends their control characters as text.
char16_t typedCharacter(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return CharEnter;
    case Qt::Key_Escape:
        return CharEscape;
    default:
        break;
    }
    // With Ctrl or Alt held a key types no character to the window (Alt+S is a menu key, not an
    // "s"), although the toolkit reports the key's letter as its text.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return 0;
    const QString text = event->text();
    return text.isEmpty() ? char16_t(0) : text.front().unicode();
}

} // namespace

// Key preview: sees every key press meant for a control of the window (or for the window itself
// when no control has the focus) before that control, runs the window's key handlers, and always
// lets the key go on. A key that a control leaves unused climbs to its parents; only its first
// receiver, the focused control, counts, so each key is previewed once.
class KeyPreview : public QObject {
public:
    explicit KeyPreview(TForm2 &form) : QObject(&form), m_form(form) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            QWidget *target = m_form.focusWidget() ? m_form.focusWidget() : &m_form;
            if (watched == target)
                m_form.previewKey(static_cast<QKeyEvent *>(event));
        }
        return false;
    }

private:
    TForm2 &m_form;
};

void TForm2::connectHandlers()
{
    m_keyPreview = new KeyPreview(*this);
    qApp->installEventFilter(m_keyPreview);
    m_edit1->installEventFilter(this);
    m_edit2->installEventFilter(this);

    connect(m_trackBar3, &QSlider::valueChanged, this, &TForm2::TrackBar3Change);
    connect(m_trackBar5, &QSlider::valueChanged, this, &TForm2::TrackBar5Change);
    connect(m_trackBar1, &QSlider::valueChanged, this, &TForm2::TrackBar1Change);
    connect(m_upDown1, &UpDown::mouseDown, this, &TForm2::UpDown1MouseDown);
    connect(m_upDown2, &UpDown::mouseDown, this, &TForm2::UpDown2MouseDown);
    connect(m_upDown3, &UpDown::mouseDown, this, &TForm2::UpDown3MouseDown);

    // A button's handler that raises stops there; the error box reports it.
    const auto bind = [this](QToolButton *button, void (TForm2::*handler)()) {
        connect(button, &QToolButton::clicked, this,
                [this, handler] { reportErrors([&] { (this->*handler)(); }); });
    };
    bind(m_speedButton1, &TForm2::SpeedButton1Click);
    bind(m_speedButton11, &TForm2::SpeedButton11Click);
    bind(m_speedButton2, &TForm2::SpeedButton2Click);
    bind(m_speedButton3, &TForm2::SpeedButton3Click);
    bind(m_speedButton4, &TForm2::SpeedButton4Click);
    bind(m_speedButton5, &TForm2::SpeedButton5Click);
    bind(m_speedButton6, &TForm2::SpeedButton6Click);
    bind(m_speedButton7, &TForm2::SpeedButton7Click);
    bind(m_speedButton8, &TForm2::SpeedButton8Click);
    bind(m_speedButton9, &TForm2::SpeedButton9Click);
    bind(m_speedButton10, &TForm2::SpeedButton10Click);
    // Every change of the sample-rate box's text restarts capture: a chosen item, and each edit.
    connect(m_comboBox4, &QComboBox::currentTextChanged, this,
            [this] { reportErrors([this] { ComboBox4Change(); }); });
}

void TForm2::frameDrawn()
{
    m_image1->update();
}

// --- Keys ---------------------------------------------------------------------------------------

void TForm2::previewKey(QKeyEvent *event)
{
    reportErrors([&] { FormKeyDown(event->key(), event->modifiers()); });
    const char16_t character = typedCharacter(event);
    if (character != 0)
        reportErrors([&] { FormKeyPress(character); });
}

bool TForm2::entryHasFocus() const
{
    const QWidget *focused = focusWidget();
    return focused == m_edit1 || focused == m_edit2;
}

void TForm2::FormKeyDown(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_F1)
        ShowHelp();
    if (key == Qt::Key_F2)
        SaveToArchive();
    if (key == Qt::Key_F3)
        OpenFromArchive();
    if (entryHasFocus())
        return;
    // A key step is an assigned position: the spinner keeps it in range, so the keys stop at the
    // ends where the spinner's own arrows would wrap.
    if (key == Qt::Key_Left) {
        m_upDown1->setPosition(m_upDown1->position() - 1);
        ReadTimeBaseStep();
    }
    if (key == Qt::Key_Right) {
        m_upDown1->setPosition(m_upDown1->position() + 1);
        ReadTimeBaseStep();
    }
    if (key == Qt::Key_Up) {
        m_upDown2->setPosition(m_upDown2->position() + 1);
        ReadDividerA();
        m_upDown3->setPosition(m_upDown3->position() + 1);
        ReadDividerB();
    }
    if (key == Qt::Key_Down) {
        m_upDown2->setPosition(m_upDown2->position() - 1);
        ReadDividerA();
        m_upDown3->setPosition(m_upDown3->position() - 1);
        ReadDividerB();
    }
}

void TForm2::FormKeyPress(char16_t key)
{
    if (entryHasFocus())
        return;
    // Only the Latin letters: a Cyrillic layout's letter on the same key toggles nothing.
    if (key == u's' || key == u'S')
        ToggleSync();
    if (key == CharEscape)
        ReturnToLive();
    if (key == u'0') {
        zeroOffsetA();
        zeroOffsetB();
    }
}

// --- Synchronisation ----------------------------------------------------------------------------

void TForm2::ToggleSync()
{
    Scope.SyncOn = !Scope.SyncOn;
    showSyncState();
}

void TForm2::showSyncState()
{
    // The caption shows the state; the hint offers the opposite.
    m_speedButton2->setText(syncCaption(Scope.SyncOn));
    m_speedButton2->setToolTip(syncHint(Scope.SyncOn));
}

void TForm2::SpeedButton2Click()
{
    ToggleSync();
}

// --- Offsets ------------------------------------------------------------------------------------
// The offsets mirror their track bars. Assigning 0 to a bar already at 0 fires no change; moving
// it fires the change handler, which copies the same 0 again.

void TForm2::TrackBar3Change()
{
    Scope.OffsetA = m_trackBar3->value();
}

void TForm2::TrackBar5Change()
{
    Scope.OffsetB = m_trackBar5->value();
}

void TForm2::TrackBar1Change()
{
    Scope.OffsetX = static_cast<std::int16_t>(m_trackBar1->value());
}

void TForm2::zeroOffsetA()
{
    Scope.OffsetA = 0;
    m_trackBar3->setValue(0);
}

void TForm2::zeroOffsetB()
{
    Scope.OffsetB = 0;
    m_trackBar5->setValue(0);
}

void TForm2::SpeedButton9Click()
{
    zeroOffsetA();
}

void TForm2::SpeedButton10Click()
{
    zeroOffsetB();
}

void TForm2::SpeedButton3Click()
{
    Scope.OffsetX = 0;
    m_trackBar1->setValue(0);
}

// --- Spinners -----------------------------------------------------------------------------------
// The spinner has taken its step (left button only) before these run; each reads it once.

void TForm2::UpDown1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    ReadTimeBaseStep();
}

void TForm2::UpDown2MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    ReadDividerA();
}

void TForm2::UpDown3MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    ReadDividerB();
}

// --- Help ---------------------------------------------------------------------------------------

void TForm2::ShowHelp()
{
    // HomeDir is used as it is; the help folder stays current afterwards, and no later file
    // operation relies on the current folder.
    changeDirectory(Scope.HomeDir + QStringLiteral("/help"));
    // The desktop's default viewer gets the page's absolute path, never a command line. Whether it
    // opens at all is not examined, and how it places its window is the viewer's choice.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("osc.htm"))));
}

void TForm2::SpeedButton7Click()
{
    ShowHelp();
}

// --- Archive ------------------------------------------------------------------------------------

void TForm2::ReturnToLive()
{
    m_image1->show();
    m_image3->hide();
    m_label1->hide();
    setWindowTitle(ApplicationTitle);
}

void TForm2::SpeedButton5Click()
{
    OpenFromArchive();
}

void TForm2::SpeedButton6Click()
{
    SaveToArchive();
}

void TForm2::SpeedButton8Click()
{
    ReturnToLive();
}

// --- Calibration --------------------------------------------------------------------------------

void TForm2::SpeedButton4Click()
{
    // The entry takes the button's place; the focus stays where it is.
    m_speedButton4->hide();
    m_edit1->show();
}

void TForm2::Edit1KeyPress(char16_t &key)
{
    if (key != CharEnter)
        return;
    key = 0;
    // Read leniently: "617 мВ" is 617 and "1,5" is 1; an entry that reads as 0 changes nothing.
    const QByteArray text = m_edit1->text().toUtf8();
    const double value = parseLenientFloat(std::string_view(text.constData(), std::size_t(text.size())));
    if (value != 0.0) {
        Scope.CalibA = double(Scope.SpanA) / value;
        Scope.CalibB = double(Scope.SpanB) / value;
    }
    // The focus goes to the channel B switch first, so that hiding the entry does not pass it on to
    // the next field on the way.
    m_checkBox1->setFocus();
    m_edit1->hide();
    m_speedButton4->show();
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_edit1 || watched == m_edit2) && event->type() == QEvent::KeyPress) {
        char16_t key = typedCharacter(static_cast<QKeyEvent *>(event));
        if (key != 0) {
            reportErrors([&] {
                if (watched == m_edit1)
                    Edit1KeyPress(key);
                else
                    Edit2KeyPress(key);
            });
            if (key == 0)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
