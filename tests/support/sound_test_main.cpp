// Entry of the tests that use the sound-server device: as the shared test main, but the process
// ends without destroying static objects, which Qt 6.4's sound-server client can abort in.
#include "sound_device.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    exitSkippingStaticTeardown(result);
}
