#pragma once
// The window's side of the settings file, as plain fields: each control starts as the window's
// layout shows it, and each setter behaves as the real control does (sliders limit their position
// and copy it into the offset only when it moves; applyTimeBase writes the timebase label and the
// sweep scale).

#include "scales.h"
#include "scope_state.h"
#include "settings.h"

#include <QString>
#include <algorithm>
#include <optional>

class FakeSettingsView : public SettingsView {
public:
    explicit FakeSettingsView(ScopeState &scope) : m_scope(scope) {}

    void setTimeBasePosition(int position) override { timeBasePosition = position; }
    void setSensitivityPosition(Channel channel, int position) override
    {
        (channel == Channel::A ? sensitivityAPosition : sensitivityBPosition) = position;
    }

    void applyTimeBase() override
    {
        ++applyTimeBaseCalls;
        timeBaseLabel = QString::number(m_scope.timeBase);
        applyTimeBaseScale(m_scope);
    }

    QString timeBaseText() const override { return timeBaseLabel; }
    QString dividerText(Channel channel) const override
    {
        return channel == Channel::A ? dividerALabel : dividerBLabel;
    }
    void setDividerText(Channel channel, const QString &text) override
    {
        (channel == Channel::A ? dividerALabel : dividerBLabel) = text;
    }

    int offsetPosition(Channel channel) const override
    {
        return channel == Channel::A ? offsetASlider : offsetBSlider;
    }
    void setOffsetPosition(Channel channel, int position) override
    {
        int &slider = channel == Channel::A ? offsetASlider : offsetBSlider;
        position = std::clamp(position, -100, 100);
        if (position == slider)
            return;
        slider = position;
        if (channel == Channel::A) {
            ++offsetAChanges;
            m_scope.offsetA = position;
        } else {
            ++offsetBChanges;
            m_scope.offsetB = position;
        }
    }

    void showTrigger(bool on) override { triggerShown = on; }
    void showSampleRate(const QString &text) override { sampleRateText = text; }
    void showRefresh(const QString &text) override { refreshText = text; }

    int timeBasePosition = 1;
    int sensitivityAPosition = 1;
    int sensitivityBPosition = 1;
    int applyTimeBaseCalls = 0;
    QString timeBaseLabel = QStringLiteral("L6");
    QString dividerALabel = QStringLiteral("L9");
    QString dividerBLabel = QStringLiteral("L10");
    int offsetASlider = 1;
    int offsetBSlider = 1;
    int offsetAChanges = 0;
    int offsetBChanges = 0;
    std::optional<bool> triggerShown; // none until the reader shows one
    QString sampleRateText;
    QString refreshText;

private:
    ScopeState &m_scope;
};
