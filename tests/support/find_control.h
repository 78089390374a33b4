#pragma once
// Finds a control of the window by its object name; a missing one fails the test.

#include <QWidget>
#include <gtest/gtest.h>

template <typename Widget = QWidget> Widget *control(const QWidget &window, const char *name)
{
    auto *widget = window.findChild<Widget *>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << "no control named " << name;
    return widget;
}
