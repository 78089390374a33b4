#pragma once
// A window started for real in a temporary start folder made from the shipped assets, with a fake
// sound card: start-up, frames, archive and shut-down run as in the program. The working folder
// stays where the test began; the window is given its start folder.

#include "fake_capture_device.h"
#include "start_folder_fixture.h"
#include "ui_fixture.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <vector>

// The toolkit's own texts in Russian while it lives, as the program loads them.
class RussianToolkitTexts {
public:
    RussianToolkitTexts()
    {
        loaded = m_translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                 QCoreApplication::installTranslator(&m_translator);
    }
    ~RussianToolkitTexts() { QCoreApplication::removeTranslator(&m_translator); }
    bool loaded = false;

private:
    QTranslator m_translator;
};

class StartedWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(home.copyAssets());
    }
    void TearDown() override
    {
        if (window) {
            window->capture().reset();
            window.reset();
        }
    }

    // Creates the window and runs its start-up as the program does; returns the boxes shown.
    BoxesSeen start()
    {
        window = std::make_unique<ScopeWindow>(device);
        const BoxesSeen boxes =
            answerBoxes([this] { reportErrors([this] { window->startUp(home.folder()); }); });
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return boxes;
    }

    // A key pressed as the user presses it in the window: to the window's control that has the
    // focus. (Offscreen, a closed dialog keeps the application's focus; on a desktop the window
    // takes it back.)
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = window->focusWidget() ? window->focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
    }

    // Closes the window as its close box does; returns the boxes shown.
    BoxesSeen closeWindow()
    {
        return answerBoxes([this] { window->close(); });
    }

    QString path(const QString &name) const { return QDir(home.path()).filePath(name); }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Feeds the device one fill whose frame i holds the raw samples sample(i, Channel), and waits
    // until the window has handled it (in continuous sweep: drawn it).
    template <typename Sample> void feedFill(Sample &&sample)
    {
        std::vector<std::uint8_t> bytes(SampleLayout::FillBytes);
        for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i)
            for (const Channel channel : BothChannels)
                writeSample(bytes, i, channel, sample(i, channel));
        // A refresh pause under way holds the buffer: the fill begins when it is handed back.
        EXPECT_TRUE(QTest::qWaitFor([this] { return device.bytesWanted() > 0; }, 5000)) << "no fill wanted";
        int fills = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&window->capture(), &CaptureService::fillCompleted, [&fills] { ++fills; });
        device.feed(bytes);
        EXPECT_TRUE(QTest::qWaitFor([&fills] { return fills > 0; }, 5000)) << "no fill completed";
        QObject::disconnect(counting);
    }
    // Feeds a fill that alternates between raw samples giving the corrected spans `spanA` and
    // `spanB`, from 0 up on channel A and from 0 down on channel B.
    void feedFillWithSpans(std::int16_t spanA, std::int16_t spanB)
    {
        feedFill([=](std::size_t frame, Channel channel) {
            const bool high = frame % 2 == 1;
            return std::int16_t(channel == Channel::A ? (high ? spanA - 96 : -96) : (high ? 96 - spanB : 96));
        });
    }

    const ScopeSettings &settings() const { return window->settings(); }
    const ChannelSettings &channel(Channel c) const { return window->settings().channel(c); }

    TemporaryStartFolder home;
    FakeCaptureDevice device;
    std::unique_ptr<ScopeWindow> window;
};
