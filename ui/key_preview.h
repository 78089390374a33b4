#pragma once
// Key preview: sees every key press meant for a control of a window (or for the window itself
// when no control has the focus) before that control, tells it, and always lets the key go on. A
// key that a control leaves unused climbs to its parents; only its first receiver, the focused
// control, counts, so each key is previewed once.

#include <QObject>

class QWidget;

class KeyPreview : public QObject {
    Q_OBJECT
public:
    // Watches the application's keys for `window`, whose child it is.
    explicit KeyPreview(QWidget &window);

signals:
    // A key went down (a Qt::Key); then, when it types a character (typedCharacter), that one.
    void keyDown(int key);
    void characterTyped(char16_t character);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
};
