#pragma once
// The settings file's view of the window's controls without any widget: the captions, positions
// and texts are kept as plain values, and each setter acts as its control does (the offset bars
// limit their position to -100..100 and copy a changed one into the offset; ApplyTimeBase shows
// the timebase and derives the sweep scale). The renderer reads osc.dat through it.

#include "scope_state.h"
#include "settings.h"

#include <QString>

class DetachedControls : public SettingsControls {
public:
    // The values a settings file starts from: the window's layout before start-up.
    explicit DetachedControls(ScopeState &scope) : m_scope(scope) {}

    void setUpDown1Position(int position) override { m_upDown1 = position; }
    void setUpDown2Position(int position) override { m_upDown2 = position; }
    void setUpDown3Position(int position) override { m_upDown3 = position; }
    void ApplyTimeBase() override;

    QString label6Caption() const override { return m_label6; }
    QString label9Caption() const override { return m_label9; }
    void setLabel9Caption(const QString &text) override { m_label9 = text; }
    QString label10Caption() const override { return m_label10; }
    void setLabel10Caption(const QString &text) override { m_label10 = text; }

    int trackBar3Position() const override { return m_trackBar3; }
    void setTrackBar3Position(int position) override;
    int trackBar5Position() const override { return m_trackBar5; }
    void setTrackBar5Position(int position) override;

    void setSpeedButton2(const QString &caption, const QString &hint) override;
    void setComboBox4Text(const QString &text) override { m_comboBox4 = text; }
    void setEdit2Text(const QString &text) override { m_edit2 = text; }

private:
    ScopeState &m_scope;
    int m_upDown1 = 1;
    int m_upDown2 = 1;
    int m_upDown3 = 1;
    QString m_label6 = QStringLiteral("L6");
    QString m_label9 = QStringLiteral("L9");
    QString m_label10 = QStringLiteral("L10");
    int m_trackBar3 = 1; // the offset bars' layout position
    int m_trackBar5 = 1;
    QString m_speedButton2Caption;
    QString m_speedButton2Hint;
    QString m_comboBox4;
    QString m_edit2;
};
