#pragma once
// The settings file's view of the window's controls without any widget: the texts and positions
// are kept as plain values, and each setter acts as its control does (the offset sliders limit
// their position to -100..100 and copy a changed one into the offset; applyTimeBase shows the
// timebase and derives the sweep scale). The renderer reads osc.dat through it.

#include "scope_state.h"
#include "settings.h"

#include <QString>

class DetachedSettingsView : public SettingsView {
public:
    // The values a settings file starts from: the window's layout before start-up.
    explicit DetachedSettingsView(ScopeState &scope) : m_scope(scope) {}

    void setTimeBasePosition(int) override {}
    void setSensitivityPosition(Channel, int) override {}
    void applyTimeBase() override;

    QString timeBaseText() const override { return m_timeBaseText; }
    QString dividerText(Channel channel) const override
    {
        return channel == Channel::A ? m_dividerAText : m_dividerBText;
    }
    void setDividerText(Channel channel, const QString &text) override
    {
        (channel == Channel::A ? m_dividerAText : m_dividerBText) = text;
    }

    int offsetPosition(Channel channel) const override
    {
        return channel == Channel::A ? m_offsetAPosition : m_offsetBPosition;
    }
    void setOffsetPosition(Channel channel, int position) override;

    void showTrigger(bool) override {}
    void showSampleRate(const QString &) override {}
    void showRefresh(const QString &) override {}

private:
    ScopeState &m_scope;
    QString m_timeBaseText = QStringLiteral("L6");
    QString m_dividerAText = QStringLiteral("L9");
    QString m_dividerBText = QStringLiteral("L10");
    int m_offsetAPosition = 1; // the offset sliders' layout position
    int m_offsetBPosition = 1;
};
