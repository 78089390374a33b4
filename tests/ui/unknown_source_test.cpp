// A source named that the sound server does not list, as `oscillograf --source NAME` starts: one
// box in Russian and the English line on standard error, then the window starts without more boxes
// and draws once the source appears. Run inside scripts/sound-server/session.sh, which sets OSC_PULSE_RATE.

#include "error_box.h"
#include "pulse_device.h"
#include "qt_printers.h"
#include "scope_window.h"
#include "sound_sources.h"
#include "start_folder_fixture.h"
#include "unknown_source.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The source named: a null sink's monitor, made by the test once the window runs.
constexpr char LateSink[] = "osc_later";
constexpr char LateSource[] = "osc_later.monitor";

struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

// Every message box shown while it lives, modal or not, each answered (closed) as it appears.
class BoxWatcher {
public:
    BoxWatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible())
                    continue;
                seen.push_back({box->windowTitle(), box->text(), box->icon()});
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    std::vector<BoxSeen> seen;

private:
    QTimer m_timer;
};

QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(UnknownSource, OneBoxThenTheWindowWaitsForTheSourceWithoutMoreBoxes)
{
    const QByteArray rate = qgetenv("OSC_PULSE_RATE");
    ASSERT_FALSE(rate.isEmpty()) << "run inside scripts/sound-server/session.sh";
    TemporaryStartFolder home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(home.linkAssets({"kv.gif", "help", "data"}));
    ASSERT_TRUE(home.write(QStringLiteral("osc.dat"), "1000\r\n100\r\n100\r\n0\r\n0\r\n0\r\n" + rate +
                                                          "\r\n 1.00000\r\n 1.00000\r\n10\r\n"));

    std::vector<SoundSource> sources;
    ASSERT_TRUE(listSoundSources(sources));
    BoxWatcher boxes;
    std::ostringstream err;
    // As the program starts: the box, then the device and the window, whose lost-input box
    // would count too.
    EXPECT_TRUE(tellAboutUnknownSource(LateSource, err));
    PulseDevice soundCard(LateSource);
    QString module;
    {
        ScopeWindow window(soundCard);
        QObject::connect(&soundCard, &PulseDevice::inputLost, &window, [&window](PulseDevice::Fault fault) {
            window.showInputLost(fault == PulseDevice::Fault::ServerGone);
        });
        QObject::connect(&soundCard, &PulseDevice::inputRestored, &window, &ScopeWindow::clearInputLost);
        QSignalSpy frames(&window.acquisition(), &AcquisitionCycle::frameDrawn);
        reportErrors([&] { window.startUp(home.folder()); });
        window.show();
        QTest::qWait(1500); // longer than the device takes to try again after a fault

        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Осциллограф"));
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes.seen[0].text, unknownSourceBoxText(LateSource, sources));
        EXPECT_TRUE(boxes.seen[0].text.contains(QStringLiteral("\n* osc_input\t")))
            << "the sources there are";
        EXPECT_EQ(err.str(), "oscillograf: " + unknownSourceMessage(LateSource, sources));
        EXPECT_EQ(frames.size(), 0);

        module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=") + QLatin1String(LateSink),
                        QStringLiteral("rate=") + QString::fromLatin1(rate), QStringLiteral("format=s16le"),
                        QStringLiteral("channels=2")});
        EXPECT_FALSE(module.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&frames] { return frames.size() >= 1; }, 20000)) << "no frame";
        window.close();
        EXPECT_EQ(boxes.seen.size(), 1u);
    }
    // The closed source is released from the event loop, as in the program after its window closed.
    QTest::qWait(200);
    if (!module.isEmpty())
        pactl({QStringLiteral("unload-module"), module});
    EXPECT_EQ(QDir::currentPath(), home.workingFolder());
}

} // namespace
