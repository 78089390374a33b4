// Timebase and sensitivity: the spinners' positions into Scope, and the labels that show them.

#include "form.h"
#include "scales.h"
#include "scope_state.h"
#include "text_label.h"
#include "updown.h"

void TForm2::ReadTimeBaseStep()
{
    // A position that is no step (only its low 8 bits count) keeps the current timebase, which is
    // applied again all the same.
    if (const auto timeBase = timeBaseAt(m_upDown1->position()))
        Scope.TimeBase = *timeBase;
    ApplyTimeBase();
}

void TForm2::ApplyTimeBase()
{
    m_label6->setText(QString::number(Scope.TimeBase));
    applyTimeBaseScale(Scope);
}

void TForm2::ReadDividerA()
{
    if (const auto divider = dividerAt(m_upDown2->position()))
        Scope.DividerA = *divider;
    m_label9->setText(QString::number(Scope.DividerA));
}

void TForm2::ReadDividerB()
{
    if (const auto divider = dividerAt(m_upDown3->position()))
        Scope.DividerB = *divider;
    m_label10->setText(QString::number(Scope.DividerB));
}
