// The window's keys: the key preview, with its key-down and character maps, and the entries'
// Enter key.

#include "error_box.h"
#include "scope_window.h"
#include "widgets/updown.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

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
    explicit KeyPreview(ScopeWindow &window) : QObject(&window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            QWidget *target = m_window.focusWidget() ? m_window.focusWidget() : &m_window;
            if (watched == target)
                m_window.previewKey(static_cast<QKeyEvent *>(event));
        }
        return false;
    }

private:
    ScopeWindow &m_window;
};

void ScopeWindow::installKeyPreview()
{
    m_keyPreview = new KeyPreview(*this);
    qApp->installEventFilter(m_keyPreview);
    m_calibrationEntry->installEventFilter(this);
    m_refreshEntry->installEventFilter(this);
}

void ScopeWindow::previewKey(QKeyEvent *event)
{
    reportErrors([&] { handleKeyDown(event->key()); });
    const char16_t character = typedCharacter(event);
    if (character != 0)
        reportErrors([&] { handleTypedCharacter(character); });
}

bool ScopeWindow::entryHasFocus() const
{
    const QWidget *focused = focusWidget();
    return focused == m_calibrationEntry || focused == m_refreshEntry;
}

void ScopeWindow::handleKeyDown(int key)
{
    if (key == Qt::Key_F1)
        showHelp();
    if (key == Qt::Key_F2)
        storeScreen();
    if (key == Qt::Key_F3)
        openFromArchive();
    if (entryHasFocus())
        return;
    if (key == Qt::Key_Left)
        stepTimeBase(-1);
    if (key == Qt::Key_Right)
        stepTimeBase(+1);
    if (key == Qt::Key_Up)
        stepSensitivity(+1);
    if (key == Qt::Key_Down)
        stepSensitivity(-1);
}

// A key step is an assigned position: the spinner keeps it in range, so the keys stop at the ends
// where the spinner's own arrows would wrap.
void ScopeWindow::stepTimeBase(int delta)
{
    m_timeBaseSpinner->setPosition(m_timeBaseSpinner->position() + delta);
    readTimeBaseStep();
}

// Both channels at once.
void ScopeWindow::stepSensitivity(int delta)
{
    for (const Channel channel : BothChannels) {
        UpDown *spinner = controls(channel).sensitivitySpinner;
        spinner->setPosition(spinner->position() + delta);
        readDivider(channel);
    }
}

void ScopeWindow::handleTypedCharacter(char16_t character)
{
    if (entryHasFocus())
        return;
    // Only the Latin letters: a Cyrillic layout's letter on the same key toggles nothing.
    if (character == u's' || character == u'S')
        toggleTrigger();
    if (character == CharEscape)
        returnToLive();
    if (character == u'0') {
        for (const Channel channel : BothChannels)
            zeroOffset(channel);
    }
}

// The entries act on Enter, after the key preview has seen it; the Enter is theirs and goes no
// further.
bool ScopeWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_calibrationEntry || watched == m_refreshEntry) && event->type() == QEvent::KeyPress &&
        typedCharacter(static_cast<QKeyEvent *>(event)) == CharEnter) {
        reportErrors([&] {
            if (watched == m_calibrationEntry)
                applyCalibrationEntry();
            else
                applyRefreshEntry();
        });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
