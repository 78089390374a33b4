// Test entry: one QApplication for the whole run, offscreen unless QT_QPA_PLATFORM says otherwise,
// so that fonts, pictures and widgets work without a display.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the toolkit's dialogs remember (QtProject.conf) goes to the user's configuration folder:
    // the run, and every program it starts, keeps it in a folder of its own instead.
    QTemporaryDir configuration(QDir::tempPath() + QStringLiteral("/osc-test-config-XXXXXX"));
    if (configuration.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
