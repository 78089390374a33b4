// The settings file: reading into the settings value, writing it back, line ends, failures.

#include "errors.h"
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
    // This makes a list of copies, so the shared example stays as it is for the other tests.
    QList<QByteArray> lines = ExampleFile.split('\n');
    lines[lineNumber - 1] = text + '\r';
    return lines.join('\n');
}

// The last byte is removed without being looked at, so the file must have CR LF ends. In a file
// with lone line feeds the last digit of the value would go instead.
QByteArray lineOf(const QByteArray &file, int lineNumber)
{
    return file.split('\n').value(lineNumber - 1).chopped(1); // without its CR
}

// One value of the settings as read, as text, so that a table can name the value it checks.
enum class Value {
    TimeBase,
    DividerA,
    DividerTextA,
    DividerB,
    DividerTextB,
    OffsetA,
    OffsetB,
    Trigger,
    SampleRate,
    CalibrationA,
    CalibrationB,
    Refresh,
    RefreshText,
};

// Returning text lets one table column hold the expected value of a number, a flag or a string. It
// is also used on reads that failed, where it shows what the field held when the reading stopped.
// The switch has no default, so a compiler can warn when a new enumerator has no case.
QString valueOf(const SettingsRead &read, Value value)
{
    const ScopeSettings &s = read.settings;
    const ChannelSettings &a = s.channel(Channel::A);
    const ChannelSettings &b = s.channel(Channel::B);
    switch (value) {
    case Value::TimeBase:
        return QString::number(s.timeBase);
    case Value::DividerA:
        return QString::number(a.divider);
    case Value::DividerTextA:
        return a.dividerText;
    case Value::DividerB:
        return QString::number(b.divider);
    case Value::DividerTextB:
        return b.dividerText;
    case Value::OffsetA:
        return QString::number(a.offset());
    case Value::OffsetB:
        return QString::number(b.offset());
    case Value::Trigger:
        return s.triggerOn ? QStringLiteral("on") : QStringLiteral("off");
    case Value::SampleRate:
        return QString::number(s.sampleRate);
    case Value::CalibrationA:
        // Seventeen significant digits tell any two doubles apart. With the usual six, 123.4560001
        // would also print as 123.456 and pass.
        return QString::number(a.calibration, 'g', 17);
    case Value::CalibrationB:
        return QString::number(b.calibration, 'g', 17);
    case Value::Refresh:
        return QString::number(s.refreshMs());
    case Value::RefreshText:
        return read.refreshText;
    }
    return QString();
}

// A temporary folder with the settings file in it.
class SettingsFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a path in a
    // folder that was never made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path() const { return m_dir.filePath(QStringLiteral("osc.dat")); }
    // ASSERT macros return from the function they stand in, which must therefore be void. A
    // failure here ends putFile but not the test that called it. The file is closed on return, so
    // the bytes are on disk before the caller reads them.
    void putFile(const QByteArray &bytes)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray fileBytes() const { return settings_checks::fileBytes(path()); }
    // Hidden entries are listed too, so a leftover whose name starts with a dot is also found.
    // QDir sorts by name unless told otherwise, and the comparisons with fixed lists rely on that
    // order.
    QStringList folderEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Reads the file and checks that it was read whole.
    SettingsRead readWhole()
    {
        const SettingsRead read = readSettings(path());
        // The streamed part runs only when the expectation fails, that is when there is an error,
        // so the error is not dereferenced on a good read.
        EXPECT_FALSE(read.error) << read.error->message().toStdString();
        EXPECT_EQ(read.linesApplied, SettingsLineCount);
        return read;
    }
    // An empty result means that the write succeeded, which is why callers compare with QString().
    // Only ScopeError is turned into text; another exception leaves this method and fails the
    // test. An empty target stands for the fixture's own settings file.
    QString writeError(const ScopeSettings &settings, const QString &to = QString())
    {
        try {
            writeSettings(to.isEmpty() ? path() : to, settings);
        } catch (const ScopeError &e) {
            return e.message();
        }
        return QString();
    }

    // The folder and its contents are removed with the fixture. GoogleTest builds a new fixture
    // for each test, so no file passes from one test to the next.
    QTemporaryDir m_dir;
};

TEST_F(SettingsFileTest, ExampleFileSetsEveryValueAndWritesBackByteForByte)
{
    putFile(ExampleFile);
    const SettingsRead read = readWhole();
    const ScopeSettings &s = read.settings;
    EXPECT_EQ(s.timeBase, 1000);
    for (const Channel channel : BothChannels) {
        EXPECT_EQ(s.channel(channel).divider, 100);
        EXPECT_EQ(s.channel(channel).dividerText, "100");
        EXPECT_EQ(s.channel(channel).offset(), 0);
        // 1.5 has an exact binary form, so comparing with plain equality is sound here.
        EXPECT_EQ(s.channel(channel).calibration, 1.5);
    }
    EXPECT_TRUE(s.triggerOn);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.refreshMs(), 100);
    EXPECT_EQ(read.refreshText, "100");

    // The example is still on disk from the read above. Without other content in its place, a
    // write that did nothing would pass the byte comparison.
    putFile("something else entirely, longer than the settings\r\n");
    ASSERT_EQ(writeError(s), QString());
    EXPECT_EQ(fileBytes(), ExampleFile);
    EXPECT_EQ(folderEntries(), QStringList{"osc.dat"}); // no staging file left behind
}

// One line of the example replaced: a value it sets, and the line written back.
struct LineCase {
    const char *name;
    // Counted from 1, as exampleWithLine and lineOf expect; the same number picks the line
    // replaced and the line checked after writing.
    int line;
    // Put in without a line end. At most sixteen characters of it count: "00000000000001001234" is
    // read as "0000000000000100", which is 100, and the "1234" left over must not turn up as the
    // next line.
    QByteArray text;
    // Often not the text that was read. A divider goes back as its text, so "$3E8" stays "$3E8",
    // while the sample rate goes back as a decimal number, so "0x5622" becomes "22050". A
    // calibration gets five decimals and is padded to eight characters. 12345678901 would need
    // seventeen characters that way, so its last zero is cut.
    QByteArray written; // that line of the file written afterwards
    // Two rows may share one text to check two values of the same read: "0100" gives the number
    // 100 but keeps "0100" as the divider text.
    Value value;
    // The value after limiting or falling back. An offset of 150 becomes 100 and a refresh of 5000
    // becomes 1000, but a time base of 300, which is no step, becomes 1000 and not the nearest
    // step.
    QString expected;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.name;
}

// The parameter comes through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class SettingsLineTest : public SettingsFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SettingsLineTest, SetsTheValueAndWritesItBack)
{
    const LineCase &c = GetParam();
    putFile(exampleWithLine(c.line, c.text));
    const SettingsRead read = readWhole();
    EXPECT_EQ(valueOf(read, c.value), c.expected);
    EXPECT_EQ(settings_checks::completeReadViolation(read), QString());
    // Fatal, because after a failed write the file would still hold the input, and the line
    // comparison below would say nothing about writing.
    ASSERT_EQ(writeError(read.settings), QString());
    EXPECT_EQ(lineOf(fileBytes(), c.line), c.written);
}

// clang-format off
const LineCase LineCases[] = {
    {"TimeBase2000",                             1,  "2000",                 "2000",             Value::TimeBase,     "2000"},
    {"TimeBaseNotAStepFallsBackTo1000",          1,  "300",                  "1000",             Value::TimeBase,     "1000"},
    {"TimeBaseZeroFallsBackTo1000",              1,  "0",                    "1000",             Value::TimeBase,     "1000"},
    {"TwentyCharactersReadAsTheFirstSixteen",    1,  "00000000000001001234", "100",              Value::TimeBase,     "100"},
    {"SkippedCharactersDoNotReachTheNextLine",   1,  "00000000000001001234", "100",              Value::DividerA,     "100"},
    {"DividerNotAStepIsKept",                    2,  "30",                   "30",               Value::DividerA,     "30"},
    {"DividerTextIsTheLineAsRead",               2,  "0100",                 "0100",             Value::DividerTextA, "0100"},
    {"DividerValueOfATextWithALeadingZero",      2,  "0100",                 "0100",             Value::DividerA,     "100"},
    {"DividerBInHexadecimal",                    3,  "$3E8",                 "$3E8",             Value::DividerB,     "1000"},
    {"DividerBTextInHexadecimal",                3,  "$3E8",                 "$3E8",             Value::DividerTextB, "$3E8"},
    {"DividerTextOfSixteenFromALongerLine",      2,  "0000000000000100xyz",  "0000000000000100", Value::DividerTextA, "0000000000000100"},
    {"OffsetAboveRangeLimited",                  4,  "150",                  "100",              Value::OffsetA,      "100"},
    {"OffsetBelowRangeLimited",                  5,  "-250",                 "-100",             Value::OffsetB,      "-100"},
    {"OffsetInRange",                            4,  "1",                    "1",                Value::OffsetA,      "1"},
    {"FlagZeroIsOff",                            6,  "0",                    "0",                Value::Trigger,      "off"},
    {"FlagBlankZeroIsOn",                        6,  " 0",                   "1",                Value::Trigger,      "on"},
    {"FlagDoubleZeroIsOn",                       6,  "00",                   "1",                Value::Trigger,      "on"},
    {"FlagEmptyIsOn",                            6,  "",                     "1",                Value::Trigger,      "on"},
    {"SampleRateWithLeadingBlank",               7,  " 44100",               "44100",            Value::SampleRate,   "44100"},
    {"SampleRateInHexadecimal",                  7,  "0x5622",               "22050",            Value::SampleRate,   "22050"},
    {"CalibrationNegative",                      8,  "-0.25",                "-0.25000",         Value::CalibrationA, "-0.25"},
    {"CalibrationWiderThanEightNotCut",          8,  "123.456",              "123.45600",        Value::CalibrationA, "123.456"},
    {"CalibrationWithExponent",                  9,  "2.5e1",                "25.00000",         Value::CalibrationB, "25"},
    {"CalibrationRoundedToFiveDecimalsOnWrite",  9,  "0.123456",             " 0.12346",         Value::CalibrationB, "0.123456"},
    {"CalibrationEmptyIsZero",                   8,  "",                     " 0.00000",         Value::CalibrationA, "0"},
    {"CalibrationWithACommaTakesTheLeadingNumber", 8, "1,5",                 " 1.00000",         Value::CalibrationA, "1"},
    {"CalibrationOfLettersIsZero",               9,  "abc",                  " 0.00000",         Value::CalibrationB, "0"},
    {"CalibrationTooSmallToDivideByIsZero",      8,  "1e-320",               " 0.00000",         Value::CalibrationA, "0"},
    {"CalibrationTooLargeForEightIsCutToSixteen", 8, "12345678901",          "12345678901.0000", Value::CalibrationA, "12345678901"},
    {"RefreshZeroLimitedTo10",                   10, "0",                    "10",               Value::Refresh,      "10"},
    {"RefreshZeroShownLimited",                  10, "0",                    "10",               Value::RefreshText,  "10"},
    {"Refresh5000LimitedTo1000",                 10, "5000",                 "1000",             Value::Refresh,      "1000"},
    {"Refresh5000ShownLimited",                  10, "5000",                 "1000",             Value::RefreshText,  "1000"},
    {"RefreshInRange",                           10, " 0250",                "250",              Value::Refresh,      "250"},
    {"RefreshInRangeShownAsRead",                10, " 0250",                "250",              Value::RefreshText,  " 0250"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, SettingsLineTest, ::testing::ValuesIn(LineCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Line ends and the end of the file: each file reads as the example does.
struct LineEndCase {
    const char *name;
    // The bytes differ from the example only in carriage returns, line feeds or what follows the
    // tenth line. "10\r00\r\n" has to read as 1000, since a carriage return without a line feed is
    // dropped from the text and ends no line.
    QByteArray bytes;
};
void PrintTo(const LineEndCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsLineEndTest : public SettingsFileTest, public ::testing::WithParamInterface<LineEndCase> {};

// The expected values come from reading the example itself, so this test needs no list of them and
// follows the example when it changes.
TEST_P(SettingsLineEndTest, ReadsAsTheExample)
{
    putFile(GetParam().bytes);
    const SettingsRead read = readWhole();
    putFile(ExampleFile);
    const SettingsRead example = readWhole();
    EXPECT_EQ(read.settings, example.settings);
    // The refresh text is kept beside the settings and not in them, so comparing the settings
    // alone would miss it.
    EXPECT_EQ(read.refreshText, example.refreshText);
    ASSERT_EQ(writeError(read.settings), QString());
    EXPECT_EQ(fileBytes(), ExampleFile);
}

// clang-format off
const LineEndCase LineEndCases[] = {
    {"LoneLineFeeds",                        "1000\n100\n100\n0\n0\n1\n44100\n 1.50000\n 1.50000\n100\n"},
    {"MixedAndNoEndAfterTheLastLine",        "1000\r\n100\n100\r\n0\n0\r\n1\n44100\r\n 1.50000\n 1.50000\r\n100"},
    {"LoneCarriageReturnsDroppedFromTheText", "10\r00\r\n1\r00\r\n100\r\r\n0\r\n0\r\n1\r\n44100\r\n 1.50000\r\n 1.50000\r\n\r100\r\n"},
    {"LoneCarriageReturnsDoNotCountTowardsSixteen",
                                             "1\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r000\r\n100\r\n100\r\n0\r\n0\r\n1\r\n44100\r\n 1.50000\r\n 1.50000\r\n100\r\n"},
    {"LinesAfterTheTenthNeverRead",          ExampleFile + "garbage\r\nmore\r\n"},
    {"CtrlZAfterTheTenthLine",               ExampleFile + "\x1A" "garbage"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(LineEnds, SettingsLineEndTest, ::testing::ValuesIn(LineEndCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The text is given as two adjoining literals because a hexadecimal escape takes every hex digit
// that follows: "\x1A00" would be one escape and not Ctrl+Z followed by two zeros.
TEST_F(SettingsFileTest, CtrlZEndsTheFileInsideALine)
{
    // Line 10 ends at the Ctrl+Z: "1" is limited to 10; "00" after it is never read.
    putFile(exampleWithLine(10, "1\x1A"
                                "00"));
    const SettingsRead read = readWhole();
    EXPECT_EQ(read.settings.refreshMs(), 10);
    // The text shown follows the limited value only when limiting changed it. In the line cases "
    // 0250" lies in range and is shown as read, blank included.
    EXPECT_EQ(read.refreshText, "10");
}

// Files that fail: the message, how many lines were applied before the failing one, and a value
// that shows how far the reading went.
struct FailureCase {
    const char *name;
    QByteArray bytes; // null: no osc.dat at all
    // The quoted text is what the reader took from the line, at most sixteen characters, so twenty
    // nines are quoted as sixteen. A line past the end of the file is quoted as empty.
    QString message;
    int linesApplied;
    Value value;
    QString expected;
};
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsFailureTest : public SettingsFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SettingsFailureTest, StopsAtTheFailingLineWithItsMessage)
{
    const FailureCase &c = GetParam();
    // The test is for null and not for empty, because that is all that tells MissingFile from
    // EmptyFile. QByteArray("") is empty but not null, so that case does write a file of no bytes.
    if (!c.bytes.isNull())
        putFile(c.bytes);
    // Taken after putFile has closed its own file, so a higher count afterwards can only come from
    // the read. The failing path is the one to watch, as it leaves the reading early.
    const int openBefore = openDescriptorCount();
    const SettingsRead read = readSettings(path());
    EXPECT_EQ(openDescriptorCount(), openBefore) << "the file was left open";
    // Fatal, since the error is dereferenced in the next check.
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->message(), c.message);
    EXPECT_EQ(read.linesApplied, c.linesApplied);
    EXPECT_EQ(valueOf(read, c.value), c.expected);
}

const QByteArray CtrlZBeforeTheLastLine = ExampleFile.left(ExampleFile.lastIndexOf("100")) + "\x1A"
                                                                                             "100\r\n";

// clang-format off
const FailureCase FailureCases[] = {
    {"MissingFile",                       QByteArray(),                              "File not found",                                     0, Value::TimeBase,     "0"},
    {"EmptyFile",                         QByteArray(""),                            "'' is not a valid integer value",                    0, Value::TimeBase,     "0"},
    {"LetterInLine2KeepsTheTextAsRead",   exampleWithLine(2, "abc"),                 "'abc' is not a valid integer value",                 1, Value::DividerTextA, "abc"},
    {"LetterInLine2LeavesTheValue",       exampleWithLine(2, "abc"),                 "'abc' is not a valid integer value",                 1, Value::DividerA,     "0"},
    {"LetterInLine2ReachesNoFurther",     exampleWithLine(2, "abc"),                 "'abc' is not a valid integer value",                 1, Value::DividerTextB, ""},
    {"TrailingBlank",                     exampleWithLine(4, "12 "),                 "'12 ' is not a valid integer value",                 3, Value::DividerB,     "100"},
    {"QuotesTheFirstSixteenCharacters",   exampleWithLine(1, "99999999999999999999"), "'9999999999999999' is not a valid integer value",   0, Value::TimeBase,     "0"},
    {"ExponentInAnIntegerLine",           exampleWithLine(10, "1e3"),                "'1e3' is not a valid integer value",                 9, Value::RefreshText,  ""},
    {"FiveLinesGiveTriggerOnThenFailAtSeven", "1000\r\n100\r\n100\r\n0\r\n0\r\n",    "'' is not a valid integer value",                    6, Value::Trigger,      "on"},
    {"SevenLinesGiveCalibrationsZero",    "1000\r\n100\r\n100\r\n0\r\n0\r\n1\r\n44100\r\n", "'' is not a valid integer value",             9, Value::CalibrationB, "0"},
    {"CtrlZBeforeTheLastLine",            CtrlZBeforeTheLastLine,                    "'' is not a valid integer value",                    9, Value::CalibrationB, "1.5"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Failures, SettingsFailureTest, ::testing::ValuesIn(FailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, OnlyTheFailingDividerLinesTextIsReadBeforeTheError)
{
    putFile(exampleWithLine(3, "x"));
    const SettingsRead read = readSettings(path());
    ASSERT_TRUE(read.error);
    EXPECT_TRUE(read.applied(SettingsLine::DividerA));
    EXPECT_FALSE(read.applied(SettingsLine::DividerB));
    EXPECT_TRUE(read.dividerTextRead(Channel::B));

    // Failing one line later shows that a divider text also counts as read once its line has been
    // applied.
    putFile(exampleWithLine(4, "x"));
    const SettingsRead offsetFails = readSettings(path());
    EXPECT_TRUE(offsetFails.dividerTextRead(Channel::B));
    EXPECT_FALSE(offsetFails.applied(SettingsLine::OffsetA));

    putFile(exampleWithLine(1, "x"));
    const SettingsRead timeBaseFails = readSettings(path());
    EXPECT_FALSE(timeBaseFails.dividerTextRead(Channel::A));
}

// On Linux open() for reading succeeds on a folder, so a plain open call would not report this
// case. The refusal has to come before any line is applied.
TEST_F(SettingsFileTest, AFolderInPlaceOfTheFileIsRefused)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("osc.dat")));
    const SettingsRead read = readSettings(path());
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->message(), "File access denied");
    EXPECT_EQ(read.linesApplied, 0);
}

TEST_F(SettingsFileTest, TooManyOpenFiles)
{
    putFile(ExampleFile);
    // A failed read before the limit is lowered: the undefined-behaviour sanitizer checks an
    // error's type with a descriptor of its own the first time it meets that type.
    ASSERT_TRUE(readSettings(m_dir.filePath(QStringLiteral("none.dat"))).error);
    // Lower the limit of open files to the next free descriptor, so the settings file is the one
    // open too many.
    const int probe = ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    // open() returns the lowest free number, so the probe names the descriptor that the next open
    // would get. With 0, 1 and 2 in use the probe is 3, and a limit of 3 allows only numbers below
    // 3, all of them taken.
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Copying keeps the hard limit as it was. Only the soft limit is lowered, and a process may
    // raise that again up to the hard one without special rights.
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // The old limit is put back straight after this call and before any assertion. A fatal
    // assertion in between would return from the test and leave the rest of the run unable to open
    // files.
    const SettingsRead read = readSettings(path());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->message(), "Too many open files");
}

// Writing: the divider texts as kept, every line cut to 16 characters.
TEST_F(SettingsFileTest, WritesTheKeptTextsCutToSixteenCharacters)
{
    ScopeSettings settings;
    settings.timeBase = 5000;
    // Set directly and not through the number, so that the text alone decides what is written. Its
    // twenty characters are cut to "1234567890123456".
    settings.channel(Channel::A).dividerText = "12345678901234567890";
    settings.channel(Channel::B).dividerText = "0100";
    settings.channel(Channel::A).setOffset(-100);
    settings.channel(Channel::B).setOffset(37);
    settings.triggerOn = false;
    settings.sampleRate = 192000;
    // With five decimals this is "-1000000000.00000", seventeen characters, so the cut to sixteen
    // takes the last zero.
    settings.channel(Channel::A).calibration = -1e9;
    settings.channel(Channel::B).calibration = 0.0;
    settings.setRefreshMs(10);
    ASSERT_EQ(writeError(settings), QString());
    EXPECT_EQ(fileBytes(), "5000\r\n1234567890123456\r\n0100\r\n-100\r\n37\r\n0\r\n192000\r\n"
                           "-1000000000.0000\r\n 0.00000\r\n10\r\n");
}

TEST_F(SettingsFileTest, ANewFileGetsTheUsualRightsOfANewFile)
{
    // The folder is new and empty, so this write has to create the file and cannot take over the
    // rights of an older one.
    ASSERT_EQ(writeError(shippedSettings()), QString());
    // Created with the usual rights of a new file, not those of a private temporary one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // With a mask of 022 this expects 0644, where a private temporary file would have 0600.
    // Masking with 0777 drops the file type, which stat keeps in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(fileBytes(), "1000\r\n100\r\n100\r\n0\r\n0\r\n0\r\n44100\r\n 1.00000\r\n 1.00000\r\n100\r\n")
        << "the shipped settings";
}

// Writing failures: the message, and the old file left exactly as it was.
TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFileWhole)
{
    putFile(ExampleFile);
    ScopeSettings settings = shippedSettings();
    // A value unlike the example's, so that new content reaching the old file would show in the
    // byte comparison.
    settings.timeBase = 2000;
    // A file-size limit far below the new file's size makes its writing fail (as a full disk
    // would, and for root too).
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit lowered = saved;
    // Ten bytes may still be written before the limit is met, so the failure can come with the new
    // content partly out. That is the state in which the old file must stay whole.
    lowered.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    // The limit holds for every regular file this process writes, so only the message is taken
    // here and the checks wait until the limit is back.
    const QString message = writeError(settings);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit. While the limit is low, a write past it raises SIGXFSZ, whose
    // default action ends the process; ignoring the signal makes the write fail with EFBIG
    // instead.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, QStringLiteral("I/O error %1").arg(EFBIG));
    EXPECT_EQ(fileBytes(), ExampleFile);
    EXPECT_EQ(folderEntries(), QStringList{"osc.dat"});
}

TEST_F(SettingsFileTest, WriteFailures)
{
    struct Case {
        const char *name;
        QString path;
        // Asks for a folder named osc.dat to be made before the write, so that the target exists
        // but is no file.
        bool folderAsFile;
        QString message;
    };
    // clang-format off
    const Case cases[] = {
        {"FolderGone",             m_dir.filePath(QStringLiteral("gone/osc.dat")),      false, "Invalid filename"},
        {"AFileOnTheWay",          m_dir.filePath(QStringLiteral("plain/sub/osc.dat")), false, "Invalid filename"},
        {"FolderInPlaceOfTheFile", m_dir.filePath(QStringLiteral("osc.dat")),           true,  "File access denied"},
    };
    // clang-format on
    QFile plain(m_dir.filePath(QStringLiteral("plain")));
    // An ordinary file that one case uses as if it were a folder on the way. It stays for all
    // cases, which is why each expected listing names it.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The order of the cases matters. The folder made for the last one stays in place, so a case
    // after it would find osc.dat in the listing, and a second mkdir of that name would fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folderAsFile) {
            ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("osc.dat")));
        }
        EXPECT_EQ(writeError(shippedSettings(), c.path), c.message);
        // Besides looking for leftovers, this shows that a failed write did not create the folders
        // missing from its path.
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
        // Each input gets a folder of its own because QFile::copy does not replace an existing
        // file: a second copy to osc.dat would fail.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("osc.dat"));
        ASSERT_TRUE(QFile::copy(input, path));
        // QFile::copy carries over the rights of the source, so a read-only input would otherwise
        // give a read-only copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(settings_checks::checkSettingsFile(path), QString());
        ++count;
    }
    // With a wrong or empty folder the loop runs zero times and nothing else here would fail.
    EXPECT_GT(count, 0) << "no kept inputs in " SETTINGS_CORPUS_DIR;
}

} // namespace
