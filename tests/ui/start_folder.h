#pragma once
// A window started for real in a temporary start folder made from the shipped assets, with a fake
// sound card: start-up, frames, archive and shut-down run as in the program.

#include "fake_capture_device.h"
#include "ui_fixture.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTranslator>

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

class StartFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedFolder = QDir::currentPath();
        ASSERT_TRUE(home.isValid());
        copyTree(QStringLiteral(OSC_SOURCE_DIR "/assets"), home.path());
        ASSERT_TRUE(QDir::setCurrent(home.path()));
    }
    void TearDown() override
    {
        if (window) {
            window->capture().reset();
            window.reset();
        }
        QDir::setCurrent(m_savedFolder);
    }

    // Creates the window and runs its start-up as the program does; returns the boxes shown.
    BoxesSeen start()
    {
        window = std::make_unique<ScopeWindow>(scope, device);
        const BoxesSeen boxes = answerBoxes([this] { reportErrors([this] { window->startUp(); }); });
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

    static void copyTree(const QString &from, const QString &to)
    {
        QDir source(from);
        QDir().mkpath(to);
        for (const QFileInfo &entry : source.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
            const QString target = QDir(to).filePath(entry.fileName());
            if (entry.isDir())
                copyTree(entry.filePath(), target);
            else
                QFile::copy(entry.filePath(), target);
        }
    }

    QTemporaryDir home;
    FakeCaptureDevice device;
    ScopeState scope;
    std::unique_ptr<ScopeWindow> window;

private:
    QString m_savedFolder;
};
