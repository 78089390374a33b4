#include "plotter.h"
#include "screen_view.h"
#include "started_window.h"
#include "text_label.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QWindow>
#include <functional>

namespace {

// Answers the open-picture dialog once it is shown: picks `file` (a full path), or cancels when
// `file` is empty. Records the folder the dialog started in. With `byKeys` the file's name is
// typed key by key (so the name field's completer offers its matches) and Enter is pressed, as a
// user does; otherwise the full path is set and the dialog accepted directly.
class DialogAnswer {
public:
    explicit DialogAnswer(QString file, bool byKeys = false) : m_file(std::move(file))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, byKeys] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (m_answered) {
                // Enter until the dialog closes (a first one may only take the completer's
                // match), as the platform delivers it: to the window that has the keyboard.
                if (QWindow *keyboard = QGuiApplication::focusWindow()) {
                    QTest::keyClick(keyboard, Qt::Key_Return);
                    ++enters;
                }
                return;
            }
            startFolder = dialog->directory().absolutePath();
            if (m_file.isEmpty()) {
                m_timer.stop();
                dialog->reject();
                return;
            }
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (byKeys) {
                // The name typed in the folder the dialog starts in.
                QTest::keyClicks(name, QFileInfo(m_file).fileName());
                m_answered = true;
            } else {
                // A full path set in the name field.
                m_timer.stop();
                name->setText(m_file);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        m_timer.start();
    }
    QString startFolder;
    int enters = 0;

private:
    QString m_file;
    QTimer m_timer;
    bool m_answered = false;
};

// Runs `visit` on the open-picture dialog once it is shown, then cancels it.
class DialogVisit {
public:
    explicit DialogVisit(std::function<void(QFileDialog &)> visit) : m_visit(std::move(visit))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            m_visit(*dialog);
            dialog->reject();
        });
        m_timer.start();
    }

private:
    std::function<void(QFileDialog &)> m_visit;
    QTimer m_timer;
};

// The folders the dialog's Back button leads to, one after the other, from the folder it shows.
QStringList backTrail(QFileDialog &dialog)
{
    QStringList trail;
    auto *back = dialog.findChild<QToolButton *>(QStringLiteral("backButton"));
    for (int steps = 0; back && back->isEnabled() && steps < 10; ++steps) {
        back->click();
        trail << dialog.directory().canonicalPath();
    }
    return trail;
}

} // namespace

class ArchiveViewTest : public StartedWindowTest {
protected:
    void SetUp() override
    {
        StartedWindowTest::SetUp();
        ASSERT_EQ(start().count, 0);
        // A frame of silence, so that the live screen has a picture.
        feedFill([](std::size_t, Channel) { return std::int16_t(0); });
    }
    bool live() const
    {
        return control<ScreenView>(*window, "liveScreen")->isVisible() &&
               !control<QLabel>(*window, "archivePicture")->isVisible() &&
               !control<TextLabel>(*window, "archiveBanner")->isVisible() &&
               window->windowTitle() == QStringLiteral("Осциллограф");
    }
    // F3, with the dialog left as it opens: the folder it shows and where Back leads.
    std::pair<QString, QStringList> nextDialogSeen()
    {
        QString shown;
        QStringList trail;
        const DialogVisit visit([&](QFileDialog &dialog) {
            shown = dialog.directory().canonicalPath();
            trail = backTrail(dialog);
        });
        EXPECT_EQ(answerBoxes([this] { press(Qt::Key_F3); }).count, 0);
        return {shown, trail};
    }
    // F3, with the dialog answered by `file`; returns the boxes shown.
    BoxesSeen openWith(const QString &file, QString *startFolder = nullptr, bool byKeys = false)
    {
        DialogAnswer answer(file, byKeys);
        const BoxesSeen boxes = answerBoxes([this] { press(Qt::Key_F3); });
        if (startFolder)
            *startFolder = answer.startFolder;
        return boxes;
    }
};

TEST_F(ArchiveViewTest, F2StoresTheScreenAsTheNextNumberedPicture)
{
    press(Qt::Key_F2);
    EXPECT_EQ(read(QStringLiteral("data/num.txt")), QByteArray("1\r\n"));
    QImage stored(path(QStringLiteral("data/1.gif")));
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.size(), QSize(413, 300));
    EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), window->screen().toRgb32());
    EXPECT_EQ(QDir::currentPath(), home.workingFolder());
    press(Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("data/2.gif")))) << "Shift+F2 stores as F2 does";
}

TEST_F(ArchiveViewTest, F3ShowsAStoredPictureAndEscReturns)
{
    press(Qt::Key_F2);
    const QString picture = path(QStringLiteral("data/1.gif"));
    QString startFolder;
    EXPECT_EQ(openWith(picture, &startFolder).count, 0);
    EXPECT_EQ(startFolder, path(QStringLiteral("data")));
    EXPECT_FALSE(control<ScreenView>(*window, "liveScreen")->isVisible());
    EXPECT_TRUE(control<QLabel>(*window, "archivePicture")->isVisible());
    EXPECT_TRUE(control<TextLabel>(*window, "archiveBanner")->isVisible());
    EXPECT_EQ(control<QLabel>(*window, "archivePicture")->pixmap().size(), QSize(413, 300));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Файл ") + picture);
    EXPECT_EQ(QDir::currentPath(), home.workingFolder());

    press(Qt::Key_Escape);
    EXPECT_TRUE(live());
    press(Qt::Key_Escape);
    EXPECT_TRUE(live()) << "Esc in the live view changes nothing";
}

TEST_F(ArchiveViewTest, APictureOfAnotherTypeShowsAtItsOwnSizeFromTheCorner)
{
    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(Qt::yellow);
    const QString file = path(QStringLiteral("data/small.bmp"));
    ASSERT_TRUE(small.save(file));
    EXPECT_EQ(openWith(file).count, 0);
    EXPECT_EQ(control<QLabel>(*window, "archivePicture")->pixmap().size(), QSize(40, 20));
    EXPECT_EQ(control<QLabel>(*window, "archivePicture")->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

TEST_F(ArchiveViewTest, F2InTheArchiveViewStoresTheLiveScreen)
{
    QImage other(413, 300, QImage::Format_RGB32);
    other.fill(Qt::white);
    ASSERT_TRUE(other.save(path(QStringLiteral("data/white.png"))));
    ASSERT_EQ(openWith(path(QStringLiteral("data/white.png"))).count, 0);
    ASSERT_FALSE(live());
    press(Qt::Key_F2);
    const QImage stored = QImage(path(QStringLiteral("data/1.gif"))).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(stored, window->screen().toRgb32());
}

TEST_F(ArchiveViewTest, OpeningFailuresLeaveTheViewAsItWas)
{
    struct Case {
        const char *name;
        QByteArray content; // empty: no file is made
        int boxes;
        QString title;
        QString text; // empty: not checked
    };
    const QString missing = path(QStringLiteral("data/none.gif"));
    const Case cases[] = {
        {"cancelled", {}, 0, {}, {}},
        {"none.gif", {}, 1, QStringLiteral("Information"), QStringLiteral("Нет файла ") + missing},
        {"damaged.gif", "GIF89a\x01\x00 broken", 1, QStringLiteral("Осциллограф"), {}},
        {"notes.txt", "just text", 1, QStringLiteral("Осциллограф"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QStringLiteral("cancelled") == QLatin1String(c.name)
                                 ? QString()
                                 : path(QStringLiteral("data/") + QLatin1String(c.name));
        if (!c.content.isEmpty())
            write(QStringLiteral("data/") + QLatin1String(c.name), c.content);
        const BoxesSeen boxes = openWith(file);
        EXPECT_EQ(boxes.count, c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes.title, c.title);
            if (!c.text.isEmpty()) {
                EXPECT_EQ(boxes.text, c.text);
            }
        }
        EXPECT_TRUE(live());
    }
}

// The dialog takes nothing from the working folder: it shows the archive folder, and Back never
// leads to the working folder.
TEST_F(ArchiveViewTest, TheOpenDialogStartsInTheArchiveFolderWhateverTheWorkingFolder)
{
    const QString elsewhere = home.beside(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    const auto [shown, trail] = nextDialogSeen();
    EXPECT_EQ(shown, QDir(path(QStringLiteral("data"))).canonicalPath());
    EXPECT_FALSE(trail.contains(QDir(elsewhere).canonicalPath())) << trail.join(' ').toStdString();
    EXPECT_EQ(QDir::currentPath(), QDir(elsewhere).canonicalPath());
}

// A dialog shows the archive folder, and Back leads to the folder the last one was left in, or to
// that folder's parent once it is gone.
TEST_F(ArchiveViewTest, TheNextDialogsBackLeadsWhereTheLastDialogWasLeft)
{
    const QString pictures = home.beside(QStringLiteral("pictures/2026"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    struct Step {
        const char *name;
        std::function<void()> before;
        QString backTo;
    };
    const Step steps[] = {
        {"the folder is there", [] {}, QDir(pictures).canonicalPath()},
        {"the folder is gone", [&] { ASSERT_TRUE(QDir(pictures).removeRecursively()); },
         QDir(home.beside(QStringLiteral("pictures"))).canonicalPath()},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        {
            // Left in the pictures folder.
            ASSERT_TRUE(QDir().mkpath(pictures));
            const DialogVisit visit([&](QFileDialog &dialog) { dialog.setDirectory(pictures); });
            EXPECT_EQ(answerBoxes([this] { press(Qt::Key_F3); }).count, 0);
        }
        step.before();
        const auto [shown, trail] = nextDialogSeen();
        EXPECT_EQ(shown, QDir(path(QStringLiteral("data"))).canonicalPath());
        ASSERT_FALSE(trail.isEmpty());
        EXPECT_EQ(trail.first(), step.backTo);
    }
}

TEST_F(ArchiveViewTest, AMissingArchiveFolderIsReportedAndChangesNothing)
{
    ASSERT_TRUE(QDir(path(QStringLiteral("data"))).removeRecursively());
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_F3}) {
        const BoxesSeen boxes = answerBoxes([&] { press(key); });
        EXPECT_EQ(boxes.count, 1);
        EXPECT_EQ(boxes.text, QStringLiteral("File not found."));
        EXPECT_TRUE(live());
        EXPECT_EQ(QDir::currentPath(), home.workingFolder());
    }
}

TEST_F(ArchiveViewTest, AGifCutShortIsReportedAndLeavesTheViewAsItWas)
{
    const RussianToolkitTexts russian; // the reader's message stays English all the same
    ASSERT_TRUE(russian.loaded);
    press(Qt::Key_F2);
    const QString whole = path(QStringLiteral("data/1.gif"));
    const QByteArray bytes = read(QStringLiteral("data/1.gif"));
    ASSERT_GT(bytes.size(), 100);
    write(QStringLiteral("data/cut.gif"), bytes.left(bytes.size() / 2));
    const QString cut = path(QStringLiteral("data/cut.gif"));

    // From the live view, and from the archive view showing another picture.
    for (const bool fromArchive : {false, true}) {
        SCOPED_TRACE(fromArchive ? "archive view" : "live view");
        if (fromArchive) {
            ASSERT_EQ(openWith(whole).count, 0);
        }
        const QString titleBefore = window->windowTitle();
        const QImage shownBefore = control<QLabel>(*window, "archivePicture")->pixmap().toImage();
        const BoxesSeen boxes = openWith(cut);
        EXPECT_EQ(boxes.count, 1);
        EXPECT_EQ(boxes.title, QStringLiteral("Осциллограф"));
        EXPECT_EQ(boxes.text, QStringLiteral("Unable to read image data."));
        EXPECT_EQ(live(), !fromArchive);
        EXPECT_EQ(window->windowTitle(), titleBefore);
        EXPECT_EQ(control<QLabel>(*window, "archivePicture")->pixmap().toImage(), shownBefore);
    }

    // The reader's own refusals keep their English wording too.
    write(QStringLiteral("data/damaged.gif"), "GIF89a\x01\x00 broken");
    write(QStringLiteral("data/notes.txt"), "just text");
    EXPECT_EQ(openWith(path(QStringLiteral("data/damaged.gif"))).text,
              QStringLiteral("Unable to read image data."));
    EXPECT_EQ(openWith(path(QStringLiteral("data/notes.txt"))).text,
              QStringLiteral("Unsupported image format."));
}

// A key as the platform delivers it: to the window that has the keyboard, whose focused control
// then receives it.
void pressOnFocusWindow(Qt::Key key)
{
    QWindow *focusWindow = QGuiApplication::focusWindow();
    ASSERT_NE(focusWindow, nullptr);
    QTest::keyClick(focusWindow, key);
}

// Popups of the window's dialogs (the name field's completer) left on the screen.
QStringList visiblePopups()
{
    QStringList popups;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowType() == Qt::Popup)
            popups << QString::fromLatin1(widget->metaObject()->className());
    return popups;
}

TEST_F(ArchiveViewTest, AfterEnterInTheDialogTheNextKeyGoesThroughTheWindow)
{
    press(Qt::Key_F2);
    control<QCheckBox>(*window, "channelBSwitch")->setFocus();
    QWidget *focusBefore = QApplication::focusWidget();
    ASSERT_EQ(focusBefore, control<QCheckBox>(*window, "channelBSwitch"));

    const QString picture = path(QStringLiteral("data/1.gif"));
    const BoxesSeen boxes = openWith(picture, nullptr, true);
    EXPECT_EQ(boxes.count, 0) << boxes.text.toStdString();
    ASSERT_FALSE(live());
    QTest::qWait(100);
    EXPECT_EQ(visiblePopups(), QStringList()) << "no popup of the dialog stays on the screen";
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);

    pressOnFocusWindow(Qt::Key_Escape);
    EXPECT_TRUE(live()) << "the first Esc after the dialog reaches the window";
    const bool triggerBefore = settings().triggerOn;
    pressOnFocusWindow(Qt::Key_S);
    EXPECT_NE(settings().triggerOn, triggerBefore);
}

TEST_F(ArchiveViewTest, AfterAnErrorBoxClosedWithEnterTheNextKeyGoesThroughTheWindow)
{
    write(QStringLiteral("data/damaged.gif"), "GIF89a\x01\x00 broken");
    control<QSlider>(*window, "offsetASlider")->setFocus();
    QWidget *focusBefore = QApplication::focusWidget();

    // The box is answered with Enter, as the platform delivers it.
    int boxes = 0;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&boxes] {
        // (the box may be shown a moment before the platform gives it the keyboard)
        if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (QWindow *keyboard = QGuiApplication::focusWindow()) {
                ++boxes;
                QTest::keyClick(keyboard, Qt::Key_Return);
            }
        }
    });
    watcher.start();
    DialogAnswer answer(path(QStringLiteral("data/damaged.gif")), true);
    press(Qt::Key_F3);
    watcher.stop();
    QTest::qWait(100);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(live());
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);

    control<QSlider>(*window, "offsetASlider")->setValue(40);
    pressOnFocusWindow(Qt::Key_0);
    EXPECT_EQ(channel(Channel::A).offset(), 0) << "the key reached the window's key map";
}
