#include "plotter.h"
#include "screen_view.h"
#include "start_folder.h"
#include "text_label.h"

#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>

namespace {

// Answers the open-picture dialog once it is shown: picks `file` (a full path), or cancels when
// `file` is empty. Records the folder the dialog started in.
class DialogAnswer {
public:
    explicit DialogAnswer(QString file) : m_file(std::move(file))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            startFolder = dialog->directory().absolutePath();
            if (m_file.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the name field, as a user types a full path.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                name->setText(m_file);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        m_timer.start();
    }
    QString startFolder;

private:
    QString m_file;
    QTimer m_timer;
};

} // namespace

class ArchiveViewTest : public StartFolderTest {
protected:
    void SetUp() override
    {
        StartFolderTest::SetUp();
        ASSERT_EQ(start().count, 0);
        drawFrame();
    }
    // A frame of the graticule alone, so that the live screen has a known picture.
    void drawFrame()
    {
        drawGraticule(window->scopeScreen(), scope);
        control<ScreenView>(*window, "liveScreen")->update();
    }
    bool live() const
    {
        return control<ScreenView>(*window, "liveScreen")->isVisible() &&
               !control<QLabel>(*window, "archivePicture")->isVisible() &&
               !control<TextLabel>(*window, "archiveBanner")->isVisible() &&
               window->windowTitle() == QStringLiteral("Осциллограф");
    }
    // F3, with the dialog answered by `file`; returns the boxes shown.
    BoxesSeen openWith(const QString &file, QString *startFolder = nullptr)
    {
        DialogAnswer answer(file);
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
    EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), window->scopeScreen().toRgb32());
    EXPECT_EQ(QDir::currentPath(), home.path());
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
    EXPECT_EQ(QDir::currentPath(), home.path());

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
    EXPECT_EQ(stored, window->scopeScreen().toRgb32());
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

TEST_F(ArchiveViewTest, AMissingArchiveFolderIsReportedAndChangesNothing)
{
    ASSERT_TRUE(QDir(path(QStringLiteral("data"))).removeRecursively());
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_F3}) {
        const BoxesSeen boxes = answerBoxes([&] { press(key); });
        EXPECT_EQ(boxes.count, 1);
        EXPECT_EQ(boxes.text, QStringLiteral("File not found."));
        EXPECT_TRUE(live());
        EXPECT_EQ(QDir::currentPath(), home.path());
    }
}
