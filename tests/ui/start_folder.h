#pragma once
// The started window with the test's working folder in the start folder, for tests that run the
// renderer beside the window: a --render command line names its files from the working folder and
// reads osc.dat there, as the program started in its start folder does. The window takes nothing
// from the working folder.

#include "started_window.h"

class StartFolderTest : public StartedWindowTest {
protected:
    void SetUp() override
    {
        StartedWindowTest::SetUp();
        ASSERT_TRUE(QDir::setCurrent(home.path())); // made current again by `home` at the end
    }
};
