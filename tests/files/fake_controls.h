#pragma once
// The window's side of the settings file, as plain fields: each control starts as the window's
// layout shows it, and each setter behaves as the real control does (track bars limit their
// position and run their change handler only when the position moves; ApplyTimeBase writes Label6
// and the sweep scale).

#include "scales.h"
#include "scope_state.h"
#include "settings.h"

#include <QString>
#include <algorithm>

class FakeControls : public SettingsControls {
public:
    explicit FakeControls(ScopeState &scope) : m_scope(scope) {}

    void setUpDown1Position(int position) override { upDown1 = position; }
    void setUpDown2Position(int position) override { upDown2 = position; }
    void setUpDown3Position(int position) override { upDown3 = position; }

    void ApplyTimeBase() override
    {
        ++applyTimeBaseCalls;
        label6 = QString::number(m_scope.TimeBase);
        applyTimeBaseScale(m_scope);
    }

    QString label6Caption() const override { return label6; }
    QString label9Caption() const override { return label9; }
    void setLabel9Caption(const QString &text) override { label9 = text; }
    QString label10Caption() const override { return label10; }
    void setLabel10Caption(const QString &text) override { label10 = text; }

    int trackBar3Position() const override { return trackBar3; }
    void setTrackBar3Position(int position) override
    {
        position = std::clamp(position, -100, 100);
        if (position == trackBar3)
            return;
        trackBar3 = position;
        ++trackBar3Changes;
        m_scope.OffsetA = position; // TrackBar3Change
    }
    int trackBar5Position() const override { return trackBar5; }
    void setTrackBar5Position(int position) override
    {
        position = std::clamp(position, -100, 100);
        if (position == trackBar5)
            return;
        trackBar5 = position;
        ++trackBar5Changes;
        m_scope.OffsetB = position; // TrackBar5Change
    }

    void setSpeedButton2(const QString &caption, const QString &hint) override
    {
        speedButton2Caption = caption;
        speedButton2Hint = hint;
    }
    void setComboBox4Text(const QString &text) override { comboBox4 = text; }
    void setEdit2Text(const QString &text) override { edit2 = text; }

    int upDown1 = 1;
    int upDown2 = 1;
    int upDown3 = 1;
    int applyTimeBaseCalls = 0;
    QString label6 = QStringLiteral("L6");
    QString label9 = QStringLiteral("L9");
    QString label10 = QStringLiteral("L10");
    int trackBar3 = 1;
    int trackBar5 = 1;
    int trackBar3Changes = 0;
    int trackBar5Changes = 0;
    QString speedButton2Caption = QStringLiteral("Выкл");
    QString speedButton2Hint = QStringLiteral("Операция: Включить или Выключить синхронизацию");
    QString comboBox4;
    QString edit2;

private:
    ScopeState &m_scope;
};
