#pragma once
// The commands that the window's keys and buttons give: a key map entry or a button names one,
// and the window runs it (ScopeWindow::run). A command that raises stops there; the error box
// reports it.

enum class WindowCommand {
    ShowHelp,
    StoreScreen,
    OpenFromArchive,
    ReturnToLive,
    // One step of the timebase spinner, down or up, kept in range.
    StepTimeBaseDown,
    StepTimeBaseUp,
    // One step of both sensitivity spinners at once, each kept in range.
    StepSensitivityDown,
    StepSensitivityUp,
    ToggleTrigger,
    ZeroOffsetA,
    ZeroOffsetB,
    ZeroBothOffsets,
    ZeroHorizontalOffset,
    ToggleSweepMode,
    StartSingleSweep,
    BeginCalibration,
};
