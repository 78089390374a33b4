// The start folder: the paths the window takes from it, and the check that stands in for changing
// into a folder, which must refuse a folder with the very text that changing into it gave.

#include "errors.h"
#include "file_io.h"
#include "start_folder_fixture.h"
#include "start_folder_paths.h"
#include "test_devices.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(StartFolder, NamesEveryPathAfterTheFolderAsGiven)
{
    struct Case {
        const char *folder;
        const char *settings, *archive, *counter, *help, *logo;
    };
    // clang-format off
    const Case cases[] = {
        {"/srv/осциллограф", "/srv/осциллограф/osc.dat", "/srv/осциллограф/data", "/srv/осциллограф/data/num.txt", "/srv/осциллограф/help", "/srv/осциллограф/kv.gif"},
        {"/",                "/osc.dat",                 "//data",                "//data/num.txt",                "//help",                "/kv.gif"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const StartFolder folder(QString::fromUtf8(c.folder));
        EXPECT_EQ(folder.path(), QString::fromUtf8(c.folder));
        EXPECT_EQ(folder.settingsFile(), QString::fromUtf8(c.settings));
        EXPECT_EQ(folder.archiveFolder(), QString::fromUtf8(c.archive));
        EXPECT_EQ(folder.archiveCounter(), QString::fromUtf8(c.counter));
        EXPECT_EQ(folder.helpFolder(), QString::fromUtf8(c.help));
        EXPECT_EQ(folder.logo(), QString::fromUtf8(c.logo));
    }
}

TEST(StartFolder, CurrentIsTheWorkingFolder)
{
    EXPECT_EQ(StartFolder::current().path(), QDir::currentPath());
}

// The page a viewer is given names the help folder with its links followed; no help folder, no
// page. Looking it up leaves the working folder alone.
TEST(StartFolder, HelpPageFollowsTheHelpFolderLinks)
{
    TemporaryStartFolder home;
    ASSERT_TRUE(home.isValid());
    EXPECT_EQ(home.folder().helpPage(), QString()) << "no help folder";

    ASSERT_TRUE(QDir().mkpath(home.beside(QStringLiteral("pages"))));
    const QString pages = QDir(home.beside(QStringLiteral("pages"))).canonicalPath();
    ASSERT_TRUE(QFile::link(pages, home.filePath(QStringLiteral("help"))));
    EXPECT_EQ(home.folder().helpPage(), pages + QStringLiteral("/osc.htm"));
    EXPECT_EQ(QDir::currentPath(), home.workingFolder());
}

struct FolderCase {
    const char *name;
    // Makes what the case needs in the start folder `home`; returns the path to check.
    std::function<QString(const QString &home)> make;
    const char *error; // "" when the folder can be entered
};
void PrintTo(const FolderCase &c, std::ostream *out)
{
    *out << c.name;
}

QString madeFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}
QString madeFolder(const QString &path, mode_t mode = 0755)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}
QString madeLink(const QString &target, const QString &path)
{
    QFile::link(target, path);
    return path;
}

// clang-format off
const FolderCase FolderCases[] = {
    {"AFolder",         [](const QString &h) { return madeFolder(h + "/data"); },                                 ""},
    {"ALinkToAFolder",  [](const QString &h) { return madeLink(madeFolder(h + "/real"), h + "/data"); },          ""},
    {"Missing",         [](const QString &h) { return h + "/data"; },                                             "File not found"},
    {"MissingOnTheWay", [](const QString &h) { return h + "/gone/data"; },                                        "Invalid filename"},
    {"AFile",           [](const QString &h) { return madeFile(h + "/data"); },                                   "Invalid filename"},
    {"AFileOnTheWay",   [](const QString &h) { return madeFile(h + "/plain") + "/data"; },                        "Invalid filename"},
    {"AFifo",           [](const QString &h) { makeFifo(h + "/data"); return h + "/data"; },                      "Invalid filename"},
    {"ADanglingLink",   [](const QString &h) { return madeLink(h + "/gone", h + "/data"); },                      "File not found"},
    {"ALinkLoop",       [](const QString &h) { return madeLink(h + "/data", h + "/data"); },                      "Invalid filename"},
    {"ANameTooLong",    [](const QString &h) { return h + "/" + QString(300, QLatin1Char('x')); },                "Invalid filename"},
    {"TheEmptyPath",    [](const QString &) { return QString(); },                                                "File not found"},
    // Root enters any folder, as changing into it does.
    {"NoRightToEnter",  [](const QString &h) { return madeFolder(h + "/data", 0600); },                           ::geteuid() == 0 ? "" : "File access denied"},
};
// clang-format on

class RequireFolderTest : public ::testing::TestWithParam<FolderCase> {};

// The text the check raises is the text that changing into the folder gives, and the working
// folder stays where it was.
TEST_P(RequireFolderTest, RaisesWhatChangingIntoTheFolderRaised)
{
    const FolderCase &c = GetParam();
    TemporaryStartFolder home;
    ASSERT_TRUE(home.isValid());
    const QString path = c.make(home.path());

    EXPECT_EQ(errorOf([&] { requireFolder(path); }), QString::fromUtf8(c.error));
    EXPECT_EQ(QDir::currentPath(), home.workingFolder());

    // Changing into it, the way the window once entered its folders, for the text it gave.
    const QString changed =
        ::chdir(QFile::encodeName(path).constData()) == 0 ? QString() : fileErrorMessage(errno, path);
    ASSERT_TRUE(QDir::setCurrent(home.workingFolder()));
    EXPECT_EQ(changed, QString::fromUtf8(c.error));
}

INSTANTIATE_TEST_SUITE_P(Folders, RequireFolderTest, ::testing::ValuesIn(FolderCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
