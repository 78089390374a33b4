// The error box: its text rule, its look, and the guard that shows an operation's error and goes on.

#include "application_identity.h"
#include "ui_fixture.h"

namespace {

TEST(ErrorBoxText, FullStopOnlyAfterCharactersThatSortAfterIt)
{
    struct Case {
        const char *message;
        const char *shown;
    };
    const Case cases[] = {
        {"File not found", "File not found."},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Already ends.", "Already ends."},
        {"Exclaims!", "Exclaims!"}, // '!' sorts before '.'
        {"Trailing comma,", "Trailing comma,"},
        {"Dash -", "Dash -"},
        {"Ends in blank ", "Ends in blank "},
        {"Path /", "Path /."}, // '/' sorts right after '.'
        {"Number 7", "Number 7."},
        {"Файл не найден", "Файл не найден."},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
    }
}

TEST(ErrorBox, ModalCriticalBoxWithTheTitleAndOneOkButton)
{
    const BoxesSeen seen = answerBoxes([] { showErrorBox(QStringLiteral("File access denied")); });
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.title, QStringLiteral("Осциллограф"));
    EXPECT_EQ(seen.text, QStringLiteral("File access denied."));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, 1);
}

TEST(ErrorBox, GuardStopsTheRaisingOperationAndGoesOn)
{
    QStringList steps;
    const BoxesSeen raised = answerBoxes([&] {
        reportErrors([&] {
            steps << "before";
            throw invalidInteger(QStringLiteral("44l00"));
            steps << "after"; // never reached
        });
        steps << "caller goes on";
    });
    EXPECT_EQ(steps, QStringList({"before", "caller goes on"}));
    EXPECT_EQ(raised.count, 1);
    EXPECT_EQ(raised.text, QStringLiteral("'44l00' is not a valid integer value."));

    steps.clear();
    const BoxesSeen quiet = answerBoxes([&] { reportErrors([&] { steps << "whole"; }); });
    EXPECT_EQ(steps, QStringList({"whole"}));
    EXPECT_EQ(quiet.count, 0);
}

// The window manager shows a box's title only as far as the box is wide: every box is at least as
// wide as its title in a bold face, with room for the title bar's buttons.
TEST_F(WindowTest, BoxesAreWideEnoughForTheirTitles)
{
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    const QFontMetrics metrics(bold);

    // No sound card: the capture service's boxes, each answered, its title and width kept.
    QList<std::pair<QString, int>> seen;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&seen] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen.append({box->windowTitle(), box->width()});
            box->button(QMessageBox::Ok)->click();
        }
    });
    watcher.start();
    device.input = false;
    device.openResult = DeviceResult::NoDevice;
    window->capture().open(44100);
    showErrorBox(QStringLiteral("Invalid filename"));
    watcher.stop();

    const QStringList titles = {QStringLiteral("нет звуковой платы"),
                                QStringLiteral("Не открывается зв. карта"), QStringLiteral("error"),
                                QStringLiteral("error"), QString::fromUtf8(ApplicationTitle)};
    ASSERT_EQ(seen.size(), titles.size());
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const auto &[title, width] = seen[i];
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(title, titles[i]);
        EXPECT_GT(width, metrics.horizontalAdvance(title) + 60);
        EXPECT_GE(width, boxWidthForTitle(title));
    }
}

} // namespace
