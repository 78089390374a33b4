#pragma once
// A fresh window for each test, shown and active offscreen, as it is before start-up, with a fake
// sound card under its capture service (a key that changes the sample-rate box restarts capture),
// and a watcher that answers the modal error box.

#include "error_box.h"
#include "fake_capture_device.h"
#include "find_control.h"
#include "qt_printers.h"
#include "scope_window.h"
#include "text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<ScopeWindow>(device);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        window->capture().reset();
        window.reset();
    }

    // Gives `widget` the input focus and checks that it has it.
    void focus(QWidget *widget)
    {
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    const ScopeSettings &settings() const { return window->settings(); }
    const ChannelSettings &channel(Channel c) const { return window->settings().channel(c); }

    FakeCaptureDevice device;
    std::unique_ptr<ScopeWindow> window;
};

// The captions the window shows before start-up has set them.
inline void expectLayoutCaptions(const ScopeWindow &window)
{
    EXPECT_EQ(control<TextLabel>(window, "timeBaseLabel")->text(), QStringLiteral("L6"));
    EXPECT_EQ(control<TextLabel>(window, "dividerALabel")->text(), QStringLiteral("L9"));
    EXPECT_EQ(control<TextLabel>(window, "dividerBLabel")->text(), QStringLiteral("L10"));
    EXPECT_EQ(control<QToolButton>(window, "triggerButton")->text(), QStringLiteral("Выкл"));
    EXPECT_EQ(control<QToolButton>(window, "triggerButton")->toolTip(),
              QStringLiteral("Операция: Включить или Выключить синхронизацию"));
}

// Types `text` into `widget` key by key, letters outside ASCII included.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// What the error boxes shown during an action looked like; each was answered with its OK button.
struct BoxesSeen {
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    int width = 0;
};

template <typename Action> BoxesSeen answerBoxes(Action &&action)
{
    BoxesSeen seen;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        ++seen.count;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = int(box->buttons().size());
        seen.width = box->width();
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(0);
    });
    watcher.start();
    action();
    watcher.stop();
    return seen;
}
