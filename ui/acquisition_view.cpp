// The window's side of the acquisition cycle: the buffer-full notification, the sweep and Start
// buttons, the sample-rate box and the refresh entry.

#include "acquisition.h"
#include "capture_buffer.h"
#include "error_box.h"
#include "form.h"
#include "scard.h"
#include "screen_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

// Lets the free sweep functions reach the form through SweepView. It keeps a reference to the
// form, which in turn holds this object in m_sweepView.
class FormSweep : public SweepView {
public:
    // The lambda captures the form, not the box's state, so each call reads CheckBox1 as it is at
    // that moment.
    explicit FormSweep(TForm2 &form)
        : m_form(form), m_frame{form.screen(), Scope, CaptureBuffer.data(),
                                [&form] { return form.CheckBox1()->isChecked(); }}
    {
    }

    QObject *notificationTarget() override { return &m_form; }
    FrameContext &frame() override { return m_frame; }
    int centreY() const override { return m_form.Panel2()->height() / 2; }
    void frameDrawn() override { m_form.frameDrawn(); }
    void showSweepMode(const QString &caption, const QString &hint, bool startVisible) override
    {
        m_form.SpeedButton11()->setText(caption);
        m_form.SpeedButton11()->setToolTip(hint);
        m_form.SpeedButton1()->setVisible(startVisible);
    }
    bool isActiveWindow() const override { return m_form.isActiveWindow(); }
    void showRefresh(const QString &text) override { m_form.Edit2()->setText(text); }
    void focusChannelSwitch() override { m_form.CheckBox1()->setFocus(Qt::OtherFocusReason); }

private:
    TForm2 &m_form;
    FrameContext m_frame;
};

SweepView &TForm2::sweepView()
{
    // Built at the first call: the constructor reads form.screen() and CaptureBuffer.data() at
    // once, so both must be ready by then. Later calls return the same object.
    if (!m_sweepView)
        m_sweepView = std::make_unique<FormSweep>(*this);
    return *m_sweepView;
}

bool TForm2::event(QEvent *event)
{
    if (event->type() == MM_WIM_DATA) {
        TakeFill();
        MMOutOpen();
        return true;
    }
    return QWidget::event(event);
}

void TForm2::StartCapture()
{
    ::StartCapture(sweepView());
}

void TForm2::MMOutOpen()
{
    ::MMOutOpen(sweepView());
}

void TForm2::SpeedButton1Click()
{
    ::SpeedButton1Click(sweepView());
}

void TForm2::SpeedButton11Click()
{
    ::SpeedButton11Click(sweepView());
}

void TForm2::ComboBox4Change()
{
    ::ComboBox4Change(sweepView(), m_comboBox4->currentText());
}

void TForm2::Edit2KeyPress(char16_t &key)
{
    QChar character(key);
    ::Edit2KeyPress(sweepView(), m_edit2->text(), character);
    // The handler works on a QChar copy, so its result is written back. eventFilter takes a key of
    // 0 as used up and keeps the press from the entry.
    key = character.unicode();
}

void TForm2::setSampleRateText(const QString &text)
{
    // A change of this box's text is connected to ComboBox4Change, which restarts capture.
    // Blocking the box's signals until the function returns lets the program set the text without
    // that.
    const QSignalBlocker quiet(m_comboBox4);
    m_comboBox4->setEditText(text);
}
