// The settings file: reading into the record and the window, writing back, line ends, failures.

#include "errors.h"
#include "fake_settings_view.h"
#include "settings.h"
#include "settings_checks.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The example file: every value on its own line, CR LF ends.
const QByteArray ExampleFile =
    "1000\r\n100\r\n100\r\n0\r\n0\r\n1\r\n44100\r\n 1.50000\r\n 1.50000\r\n100\r\n";

QByteArray exampleWithLine(int lineNumber, const QByteArray &text)
{
    QList<QByteArray> lines = ExampleFile.split('\n');
    lines[lineNumber - 1] = text + '\r';
    return lines.join('\n');
}

QByteArray lineOf(const QByteArray &file, int lineNumber)
{
    return file.split('\n').value(lineNumber - 1).chopped(1); // without its CR
}

// A temporary start folder made the working directory for the test's length.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        m_scope.homeDir = m_dir.path();
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    void putFile(const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(QStringLiteral("osc.dat")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray fileBytes() const
    {
        return settings_checks::fileBytes(m_dir.filePath(QStringLiteral("osc.dat")));
    }
    QStringList folderEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString readError()
    {
        try {
            readSettings(m_scope, m_controls);
        } catch (const ScopeError &e) {
            return e.message();
        }
        return QString();
    }
    QString writeError()
    {
        try {
            writeSettings(m_scope, m_controls);
        } catch (const ScopeError &e) {
            return e.message();
        }
        return QString();
    }

    QTemporaryDir m_dir;
    QString m_previous;
    ScopeState m_scope;
    FakeSettingsView m_controls{m_scope};
};

TEST_F(SettingsFileTest, ExampleFileSetsEveryValueAndItsControlAndWritesBackByteForByte)
{
    putFile(ExampleFile);
    ASSERT_EQ(readError(), QString());

    EXPECT_EQ(m_scope.timeBase, 1000);
    EXPECT_EQ(m_controls.timeBasePosition, 4);
    EXPECT_EQ(m_controls.timeBaseLabel, "1000");
    EXPECT_EQ(m_scope.sweepSamples, 1000);
    EXPECT_EQ(m_scope.sampleStep, 1);
    EXPECT_EQ(m_scope.scaleX, 1.0);
    EXPECT_EQ(m_scope.dividerA, 100);
    EXPECT_EQ(m_scope.dividerB, 100);
    EXPECT_EQ(m_controls.sensitivityAPosition, 4);
    EXPECT_EQ(m_controls.sensitivityBPosition, 4);
    EXPECT_EQ(m_controls.dividerALabel, "100");
    EXPECT_EQ(m_controls.dividerBLabel, "100");
    EXPECT_EQ(m_scope.offsetA, 0);
    EXPECT_EQ(m_scope.offsetB, 0);
    EXPECT_EQ(m_controls.offsetASlider, 0);
    EXPECT_EQ(m_controls.offsetBSlider, 0);
    EXPECT_TRUE(m_scope.triggerOn);
    EXPECT_EQ(m_controls.triggerShown, true);
    EXPECT_EQ(m_scope.sampleRate, 44100);
    EXPECT_EQ(m_controls.sampleRateText, "44100");
    EXPECT_EQ(m_scope.calibrationA, 1.5);
    EXPECT_EQ(m_scope.calibrationB, 1.5);
    EXPECT_EQ(m_scope.refreshMs, 100);
    EXPECT_EQ(m_controls.refreshText, "100");

    putFile("something else entirely, longer than the settings\r\n");
    ASSERT_EQ(writeError(), QString());
    EXPECT_EQ(fileBytes(), ExampleFile);
    EXPECT_EQ(folderEntries(), QStringList{"osc.dat"}); // no staging file left behind
}

// One line of the example replaced: what it sets, and the line written back at close.
struct LineCase {
    const char *name;
    int line;
    QByteArray text;
    QByteArray written; // that line of the file written afterwards
    std::function<void(const ScopeState &, const FakeSettingsView &)> expect;
};
void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsLineTest : public SettingsFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SettingsLineTest, SetsTheValueAndItsControlAndWritesItBack)
{
    const LineCase &c = GetParam();
    putFile(exampleWithLine(c.line, c.text));
    ASSERT_EQ(readError(), QString());
    c.expect(m_scope, m_controls);
    ASSERT_EQ(writeError(), QString());
    EXPECT_EQ(lineOf(fileBytes(), c.line), c.written);
    EXPECT_EQ(settings_checks::completeReadViolation(m_scope, m_controls), QString());
}

const LineCase LineCases[] = {
    {"TimeBase2000", 1, "2000", "2000",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.timeBase, 2000);
         EXPECT_EQ(c.timeBasePosition, 5);
         EXPECT_EQ(c.timeBaseLabel, "2000");
         EXPECT_EQ(s.scaleX, 0.5);
     }},
    {"TimeBaseNotAStepFallsBackTo1000", 1, "300", "1000",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.timeBase, 1000);
         EXPECT_EQ(c.timeBasePosition, 4);
         EXPECT_EQ(c.timeBaseLabel, "1000");
         EXPECT_EQ(s.sampleStep, 1);
         EXPECT_EQ(s.sweepSamples, 1000);
     }},
    {"TimeBaseZeroFallsBackTo1000", 1, "0", "1000",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.timeBase, 1000);
         EXPECT_EQ(c.timeBasePosition, 4);
     }},
    {"TwentyCharactersReadAsTheFirstSixteen", 1, "00000000000001001234", "100",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.timeBase, 100);
         EXPECT_EQ(c.timeBasePosition, 1);
         EXPECT_EQ(s.sampleStep, -5);
         EXPECT_EQ(s.dividerA, 100); // the skipped digits did not reach line 2
     }},
    {"DividerNotAStepKeptWithSpinnerUnmoved", 2, "30", "30",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.dividerA, 30);
         EXPECT_EQ(c.dividerALabel, "30");
         EXPECT_EQ(c.sensitivityAPosition, 1);
     }},
    {"DividerLabelKeepsTheTextAsRead", 2, "0100", "0100",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.dividerA, 100);
         EXPECT_EQ(c.dividerALabel, "0100");
         EXPECT_EQ(c.sensitivityAPosition, 4);
     }},
    {"DividerBInHexadecimal", 3, "$3E8", "$3E8",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.dividerB, 1000);
         EXPECT_EQ(c.dividerBLabel, "$3E8");
         EXPECT_EQ(c.sensitivityBPosition, 1);
     }},
    {"DividerLabelOfSixteenFromALongerLine", 2, "0000000000000100xyz", "0000000000000100",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.dividerA, 100);
         EXPECT_EQ(c.dividerALabel, "0000000000000100");
         EXPECT_EQ(s.dividerB, 100);
     }},
    {"OffsetAboveRangeLimitedByTheSlider", 4, "150", "100",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.offsetA, 100);
         EXPECT_EQ(c.offsetASlider, 100);
         EXPECT_EQ(c.offsetAChanges, 1);
     }},
    {"OffsetBelowRangeLimited", 5, "-250", "-100",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.offsetB, -100);
         EXPECT_EQ(c.offsetBSlider, -100);
     }},
    {"OffsetAtTheBarsPositionRunsNoChangeHandler", 4, "1", "1",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.offsetA, 1);
         EXPECT_EQ(c.offsetASlider, 1);
         EXPECT_EQ(c.offsetAChanges, 0);
     }},
    {"FlagZeroIsOff", 6, "0", "0",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_FALSE(s.triggerOn);
         EXPECT_EQ(c.triggerShown, false);
     }},
    {"FlagBlankZeroIsOn", 6, " 0", "1",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_TRUE(s.triggerOn); }},
    {"FlagDoubleZeroIsOn", 6, "00", "1",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_TRUE(s.triggerOn); }},
    {"FlagEmptyIsOn", 6, "", "1",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_TRUE(s.triggerOn);
         EXPECT_EQ(c.triggerShown, true);
     }},
    {"SampleRateWithLeadingBlankShownNormalised", 7, " 44100", "44100",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.sampleRate, 44100);
         EXPECT_EQ(c.sampleRateText, "44100");
     }},
    {"SampleRateInHexadecimalShownInDecimal", 7, "0x5622", "22050",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.sampleRate, 22050);
         EXPECT_EQ(c.sampleRateText, "22050");
     }},
    {"CalibrationNegative", 8, "-0.25", "-0.25000",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_EQ(s.calibrationA, -0.25); }},
    {"CalibrationWiderThanEightNotCut", 8, "123.456", "123.45600",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_EQ(s.calibrationA, 123.456); }},
    {"CalibrationWithExponent", 9, "2.5e1", "25.00000",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_EQ(s.calibrationB, 25.0); }},
    {"CalibrationRoundedToFiveDecimals", 9, "0.123456", " 0.12346",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_EQ(s.calibrationB, 0.123456); }},
    {"CalibrationEmptyIsZero", 8, "", " 0.00000",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_EQ(s.calibrationA, 0.0); }},
    {"CalibrationWithACommaTakesTheLeadingNumber", 8, "1,5", " 1.00000",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_EQ(s.calibrationA, 1.0); }},
    {"CalibrationOfLettersIsZero", 9, "abc", " 0.00000",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_EQ(s.calibrationB, 0.0); }},
    {"CalibrationTooLargeForAnEightWideFieldIsCutToSixteen", 8, "12345678901", "12345678901.0000",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_EQ(s.calibrationA, 12345678901.0); }},
    {"RefreshZeroLimitedTo10", 10, "0", "10",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.refreshMs, 10);
         EXPECT_EQ(c.refreshText, "10");
     }},
    {"Refresh5000LimitedTo1000", 10, "5000", "1000",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.refreshMs, 1000);
         EXPECT_EQ(c.refreshText, "1000");
     }},
    {"RefreshInRangeShownAsRead", 10, " 0250", "250",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.refreshMs, 250);
         EXPECT_EQ(c.refreshText, " 0250");
     }},
};

INSTANTIATE_TEST_SUITE_P(Lines, SettingsLineTest, ::testing::ValuesIn(LineCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Line ends and the end of the file: each file reads as the example does.
struct LineEndCase {
    const char *name;
    QByteArray bytes;
};
void PrintTo(const LineEndCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsLineEndTest : public SettingsFileTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(SettingsLineEndTest, ReadsAsTheExample)
{
    putFile(GetParam().bytes);
    ASSERT_EQ(readError(), QString());
    EXPECT_EQ(m_scope.timeBase, 1000);
    EXPECT_EQ(m_controls.dividerALabel, "100");
    EXPECT_EQ(m_controls.dividerBLabel, "100");
    EXPECT_TRUE(m_scope.triggerOn);
    EXPECT_EQ(m_scope.sampleRate, 44100);
    EXPECT_EQ(m_scope.calibrationA, 1.5);
    EXPECT_EQ(m_scope.calibrationB, 1.5);
    EXPECT_EQ(m_scope.refreshMs, 100);
    EXPECT_EQ(m_controls.refreshText, "100");
    ASSERT_EQ(writeError(), QString());
    EXPECT_EQ(fileBytes(), ExampleFile);
}

const LineEndCase LineEndCases[] = {
    {"LoneLineFeeds", "1000\n100\n100\n0\n0\n1\n44100\n 1.50000\n 1.50000\n100\n"},
    {"MixedAndNoEndAfterTheLastLine", "1000\r\n100\n100\r\n0\n0\r\n1\n44100\r\n 1.50000\n 1.50000\r\n100"},
    {"LoneCarriageReturnsDroppedFromTheText",
     "10\r00\r\n1\r00\r\n100\r\r\n0\r\n0\r\n1\r\n44100\r\n 1.50000\r\n"
     " 1.50000\r\n\r100\r\n"},
    {"LoneCarriageReturnsDoNotCountTowardsSixteen",
     "1\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r000\r\n100\r\n100\r\n0\r\n0\r\n1\r\n"
     "44100\r\n 1.50000\r\n 1.50000\r\n100\r\n"},
    {"LinesAfterTheTenthNeverRead", ExampleFile + "garbage\r\nmore\r\n"},
    {"CtrlZAfterTheTenthLine", ExampleFile + "\x1A"
                                             "garbage"},
};

INSTANTIATE_TEST_SUITE_P(LineEnds, SettingsLineEndTest, ::testing::ValuesIn(LineEndCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, CtrlZEndsTheFileInsideALine)
{
    // Line 10 ends at the Ctrl+Z: "1" is limited to 10; "00" after it is never read.
    putFile(exampleWithLine(10, "1\x1A"
                                "00"));
    ASSERT_EQ(readError(), QString());
    EXPECT_EQ(m_scope.refreshMs, 10);
    EXPECT_EQ(m_controls.refreshText, "10");
}

// Files that fail: the message, and what the lines before the failing one left applied.
struct FailureCase {
    const char *name;
    QByteArray bytes; // empty: no osc.dat at all
    QString message;
    std::function<void(const ScopeState &, const FakeSettingsView &)> expect;
};
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsFailureTest : public SettingsFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SettingsFailureTest, StopsAtTheFailingLineWithItsMessage)
{
    const FailureCase &c = GetParam();
    if (!c.bytes.isNull())
        putFile(c.bytes);
    m_scope.calibrationA = m_scope.calibrationB = 7.0; // to see whether lines 8 and 9 were applied
    const int openBefore = openDescriptorCount();
    EXPECT_EQ(readError(), c.message);
    EXPECT_EQ(openDescriptorCount(), openBefore) << "the file was left open";
    c.expect(m_scope, m_controls);
}

const FailureCase FailureCases[] = {
    {"MissingFile", QByteArray(), "File not found",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.timeBase, 0);
         EXPECT_EQ(c.timeBaseLabel, "L6");
         EXPECT_EQ(c.applyTimeBaseCalls, 0);
     }},
    {"EmptyFile", QByteArray(""), "'' is not a valid integer value",
     [](const ScopeState &, const FakeSettingsView &c) {
         EXPECT_EQ(c.timeBaseLabel, "L6");
         EXPECT_EQ(c.timeBasePosition, 1);
     }},
    {"LetterInLine2AfterLabelWasSet", exampleWithLine(2, "abc"), "'abc' is not a valid integer value",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.timeBase, 1000); // line 1 applied with its controls
         EXPECT_EQ(c.timeBaseLabel, "1000");
         EXPECT_EQ(c.dividerALabel, "abc"); // the label takes the text before it is converted
         EXPECT_EQ(s.dividerA, 0);
         EXPECT_EQ(c.dividerBLabel, "L10");
     }},
    {"TrailingBlank", exampleWithLine(4, "12 "), "'12 ' is not a valid integer value",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.dividerB, 100);
         EXPECT_EQ(c.offsetASlider, 1);
     }},
    {"QuotesTheFirstSixteenCharacters", exampleWithLine(1, "99999999999999999999"),
     "'9999999999999999' is not a valid integer value",
     [](const ScopeState &, const FakeSettingsView &c) { EXPECT_EQ(c.applyTimeBaseCalls, 0); }},
    {"ExponentInAnIntegerLine", exampleWithLine(10, "1e3"), "'1e3' is not a valid integer value",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_EQ(s.calibrationB, 1.5);
         EXPECT_EQ(c.refreshText, "");
     }},
    {"FiveLinesMissingSixGivesTriggerOnThenFailsAtSeven", "1000\r\n100\r\n100\r\n0\r\n0\r\n",
     "'' is not a valid integer value",
     [](const ScopeState &s, const FakeSettingsView &c) {
         EXPECT_TRUE(s.triggerOn);
         EXPECT_EQ(c.triggerShown, true);
         EXPECT_EQ(s.sampleRate, 0);
         EXPECT_EQ(c.sampleRateText, "");
     }},
    {"SevenLinesMissingCalibrationsReadAsZero", "1000\r\n100\r\n100\r\n0\r\n0\r\n1\r\n44100\r\n",
     "'' is not a valid integer value",
     [](const ScopeState &s, const FakeSettingsView &) {
         EXPECT_EQ(s.sampleRate, 44100);
         EXPECT_EQ(s.calibrationA, 0.0);
         EXPECT_EQ(s.calibrationB, 0.0);
         EXPECT_EQ(s.refreshMs, 0);
     }},
    {"CtrlZBeforeTheLastLine",
     ExampleFile.left(ExampleFile.lastIndexOf("100")) + "\x1A"
                                                        "100\r\n",
     "'' is not a valid integer value",
     [](const ScopeState &s, const FakeSettingsView &) { EXPECT_EQ(s.calibrationB, 1.5); }},
};

INSTANTIATE_TEST_SUITE_P(Failures, SettingsFailureTest, ::testing::ValuesIn(FailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, AFolderInPlaceOfTheFileIsRefused)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("osc.dat")));
    EXPECT_EQ(readError(), "File access denied");
    EXPECT_EQ(m_controls.applyTimeBaseCalls, 0);
}

TEST_F(SettingsFileTest, TooManyOpenFiles)
{
    putFile(ExampleFile);
    // Lower the limit of open files to the next free descriptor, so the settings file is the one
    // open too many.
    const int probe = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::exception_ptr raised;
    try {
        readSettings(m_scope, m_controls);
    } catch (...) {
        raised = std::current_exception();
    }
    // The error is looked at only once descriptors are free again: the undefined-behaviour
    // sanitizer needs one to check the object's type.
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(raised);
    try {
        std::rethrow_exception(raised);
    } catch (const ScopeError &e) {
        EXPECT_EQ(e.message(), "Too many open files");
    }
}

// Writing: the label and position texts as the window shows them, each cut to 16 characters.
TEST_F(SettingsFileTest, WritesTheWindowsTextsCutToSixteenCharacters)
{
    m_controls.timeBaseLabel = "L6"; // what a window shows when start-up failed before line 1
    m_controls.dividerALabel = "12345678901234567890";
    m_controls.dividerBLabel = "0100";
    m_controls.offsetASlider = -100;
    m_controls.offsetBSlider = 37;
    m_scope.triggerOn = false;
    m_scope.sampleRate = 192000;
    m_scope.calibrationA = -1e9;
    m_scope.calibrationB = 0.0;
    m_scope.refreshMs = 10;
    ASSERT_EQ(writeError(), QString());
    EXPECT_EQ(fileBytes(), "L6\r\n1234567890123456\r\n0100\r\n-100\r\n37\r\n0\r\n192000\r\n"
                           "-1000000000.0000\r\n 0.00000\r\n10\r\n");
}

TEST_F(SettingsFileTest, WriteGoesToTheStartFolderAndLeavesItCurrent)
{
    const QString elsewhere = m_dir.filePath(QStringLiteral("help"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    ASSERT_EQ(writeError(), QString());
    EXPECT_EQ(QDir::currentPath(), QDir(m_dir.path()).canonicalPath());
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("osc.dat"))));
    EXPECT_FALSE(QFile::exists(QDir(elsewhere).filePath(QStringLiteral("osc.dat"))));

    // Created with the usual rights of a new file, not those of a private temporary one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(m_dir.filePath(QStringLiteral("osc.dat"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// Writing failures: the message, and the old file left exactly as it was.
TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFileWhole)
{
    putFile(ExampleFile);
    m_controls.timeBaseLabel = "2000";
    // A file-size limit far below the new file's size makes its writing fail (as a full disk
    // would, and for root too).
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const QString message = writeError();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, QStringLiteral("I/O error %1").arg(EFBIG));
    EXPECT_EQ(fileBytes(), ExampleFile);
    EXPECT_EQ(folderEntries(), QStringList{"osc.dat"});
}

TEST_F(SettingsFileTest, WriteFailures)
{
    struct Case {
        const char *name;
        QString homeDir;
        bool folderAsFile;
        QString message;
    };
    const Case cases[] = {
        {"StartFolderGone", m_dir.filePath(QStringLiteral("gone")), false, "File not found"},
        {"FolderAboveStartFolderGone", m_dir.filePath(QStringLiteral("gone/deeper")), false,
         "Invalid filename"},
        {"StartFolderIsAFile", m_dir.filePath(QStringLiteral("plain/sub")), false, "Invalid filename"},
        {"FolderInPlaceOfTheFile", m_dir.path(), true, "File access denied"},
    };
    QFile plain(m_dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folderAsFile) {
            ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("osc.dat")));
        }
        m_scope.homeDir = c.homeDir;
        EXPECT_EQ(writeError(), c.message);
        EXPECT_EQ(folderEntries(), c.folderAsFile ? QStringList({"osc.dat", "plain"}) : QStringList{"plain"});
    }
}

// Every kept input of the settings fuzzer: read without a crash, and the rules of any read hold.
TEST(SettingsCorpus, KeptInputsReadSafely)
{
    QDirIterator it(QStringLiteral(SETTINGS_CORPUS_DIR), QDir::Files);
    int count = 0;
    while (it.hasNext()) {
        const QString input = it.next();
        SCOPED_TRACE(input.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::copy(input, dir.filePath(QStringLiteral("osc.dat"))));
        QFile::setPermissions(dir.filePath(QStringLiteral("osc.dat")), QFile::ReadOwner | QFile::WriteOwner);
        const QString previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        const QString broken = settings_checks::checkSettingsFile(dir.path());
        QDir::setCurrent(previous);
        EXPECT_EQ(broken, QString());
        ++count;
    }
    EXPECT_GT(count, 0) << "no kept inputs in " SETTINGS_CORPUS_DIR;
}

} // namespace
