/*
 * Starts a real window on prepared copies of osc.dat and kv.gif, then compares its controls, error
 * boxes, pixels and the calls on the fake sound card with what is expected. A test changes the
 * start folder first, because start() creates the window and runs start-up in one go;
 * closeWindow() then lets the window save its settings. Start-up goes through the settings,
 * capture and the logo in that order, and a failure leaves the later steps undone, which is how
 * the failing cases tell where it stopped. The fake device belongs to the test and not to the
 * window, so windows made one after another in a test share its list of calls. Two parameterised
 * suites cover single settings lines and the empty screen.
 */
#include "plotter.h"
#include "screen.h"
#include "screen_view.h"
#include "started_window.h"
#include "text_label.h"
#include "updown.h"
#include "viewer_recorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

namespace {

// Ten lines, each ended by CR LF: time base, divider A, divider B, offset A, offset B, trigger
// flag, sample rate, calibration A, calibration B, refresh. The form matters as well as the
// values: the blank before 1.50000 and the last line end must come back unchanged when the window
// closes.
const QByteArray ExampleSettings =
    "1000\r\n100\r\n100\r\n0\r\n0\r\n1\r\n44100\r\n 1.50000\r\n 1.50000\r\n100\r\n";

// One line of the example settings replaced, and what a control shows after start-up: the lines
// read before a failing one show in their controls, the controls of the lines after it keep what
// the layout gave them.
struct ShownCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    // Counted from 1, as the lines of the file are; the test subtracts 1 for the list index.
    int line;
    // The replacement without its line end. Leading blanks and zeros belong to the case, since
    // some controls show the text as read.
    QByteArray text;
    const char *control;
    const char *shown; // a spinner's position, a slider's value, or the control's text
};
// Found by the test framework through the argument's type; a failure then names the case instead
// of dumping the bytes of the struct.
void PrintTo(const ShownCase &c, std::ostream *out)
{
    *out << c.name;
}

// Finds the control by its object name and tries the control types one after another, so a table
// row needs to give just a name and a text. Numbers come back in decimal: a spinner at position 5
// gives "5", a slider at -7 gives "-7".
QString shownBy(const QWidget &window, const char *name)
{
    // A name that is not found gives null here. The casts below pass null through, so such a row
    // ends at the failure at the bottom and not in a crash.
    const QObject *shown = window.findChild<QObject *>(QLatin1String(name));
    if (const auto *spinner = qobject_cast<const UpDown *>(shown))
        return QString::number(spinner->position());
    if (const auto *slider = qobject_cast<const QSlider *>(shown))
        return QString::number(slider->value());
    if (const auto *box = qobject_cast<const QComboBox *>(shown))
        return box->currentText();
    if (const auto *entry = qobject_cast<const QLineEdit *>(shown))
        return entry->text();
    if (const auto *button = qobject_cast<const QToolButton *>(shown))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(shown))
        return label->text();
    // Also reached by a control of a type not handled above. The failure is a non-fatal one
    // because a fatal assertion cannot be used in a function that returns a value.
    ADD_FAILURE() << "no control named " << name;
    return QString();
}

class SettingsShownTest : public StartedWindowTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(SettingsShownTest, EachLineShowsInItsControl)
{
    const ShownCase &c = GetParam();
    // Splitting at LF leaves the CR at the end of each piece, and the final LF gives an empty last
    // piece. Joining with LF therefore restores the file exactly except for the replaced line.
    QList<QByteArray> lines = ExampleSettings.split('\n');
    // The CR has to be put back by hand, because the assignment replaces the whole piece including
    // its line end.
    lines[c.line - 1] = c.text + '\r';
    write(QStringLiteral("osc.dat"), lines.join('\n'));
    // The boxes are not checked here: rows with an unreadable text make start-up report an error,
    // and what the controls show afterwards is the point of the test.
    start();
    // The table holds Cyrillic captions as UTF-8 bytes, hence the conversion.
    EXPECT_EQ(shownBy(*window, c.control), QString::fromUtf8(c.shown));
}

// clang-format off
const ShownCase ShownCases[] = {
    {"TimeBaseSpinnerAtItsStep",               1,  "2000",   "timeBaseSpinner",     "5"},
    {"TimeBaseThatIsNoStepShownAs1000",        1,  "300",    "timeBaseLabel",       "1000"},
    {"DividerThatIsNoStepShownAsRead",         2,  "30",     "dividerALabel",       "30"},
    {"DividerThatIsNoStepLeavesItsSpinner",    2,  "30",     "sensitivityASpinner", "1"},
    {"DividerShownAsRead",                     2,  "0100",   "dividerALabel",       "0100"},
    {"DividerAsReadMovesItsSpinner",           2,  "0100",   "sensitivityASpinner", "4"},
    {"DividerBInHexadecimal",                  3,  "$3E8",   "sensitivityBSpinner", "1"},
    {"OffsetLimitedOnItsSlider",               4,  "150",    "offsetASlider",       "100"},
    {"OffsetB",                                5,  "-7",     "offsetBSlider",       "-7"},
    {"FlagBlankZeroShowsOn",                   6,  " 0",     "triggerButton",       "Вкл"},
    {"FlagZeroShowsOff",                       6,  "0",      "triggerButton",       "Выкл"},
    {"RateShownAsTheNumber",                   7,  " 44100", "sampleRateBox",       "44100"},
    {"RateInHexadecimalShownInDecimal",        7,  "0x5622", "sampleRateBox",       "22050"},
    {"RefreshShownAsRead",                     10, " 0250",  "refreshEntry",        " 0250"},
    {"RefreshLimitedShownLimited",             10, "5000",   "refreshEntry",        "1000"},
    {"FailingDividerLineShowsItsText",         2,  "abc",    "dividerALabel",       "abc"},
    {"LinesAfterAFailureKeepTheLayoutCaption", 2,  "abc",    "dividerBLabel",       "L10"},
    {"LinesBeforeAFailureAreShown",            2,  "abc",    "timeBaseLabel",       "1000"},
    {"FailingOffsetLeavesItsSliderWhereItWas", 4,  "x",      "offsetASlider",       "1"},
    {"FailingRateLeavesTheTriggerShown",       7,  "x",      "triggerButton",       "Вкл"},
    {"FailingRateLeavesTheBoxEmpty",           7,  "x",      "sampleRateBox",       ""},
    {"FailingRefreshLeavesTheEntryEmpty",      10, "x",      "refreshEntry",        ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, SettingsShownTest, ::testing::ValuesIn(ShownCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// Follows one good file all the way round: from its lines to the controls, the frame controls and
// the device, and back to the same bytes at close.
TEST_F(StartedWindowTest, TheExampleFileStartsWithItsSettingsAndIsWrittenBackByteForByte)
{
    write(QStringLiteral("osc.dat"), ExampleSettings);
    const BoxesSeen boxes = start();
    EXPECT_EQ(boxes.count, 0) << boxes.text.toStdString();

    EXPECT_EQ(control<TextLabel>(*window, "timeBaseLabel")->text(), QStringLiteral("1000"));
    // The position is that of the step 1000; the next step, 2000, stands at 5.
    EXPECT_EQ(control<UpDown>(*window, "timeBaseSpinner")->position(), 4);
    EXPECT_EQ(control<TextLabel>(*window, "dividerALabel")->text(), QStringLiteral("100"));
    EXPECT_EQ(control<UpDown>(*window, "sensitivityBSpinner")->position(), 4);
    EXPECT_EQ(control<QToolButton>(*window, "triggerButton")->text(), QStringLiteral("Вкл"));
    EXPECT_EQ(control<QComboBox>(*window, "sampleRateBox")->currentText(), QStringLiteral("44100"));
    EXPECT_EQ(control<QLineEdit>(*window, "refreshEntry")->text(), QStringLiteral("100"));
    EXPECT_EQ(control<QToolButton>(*window, "sweepModeButton")->text(), QStringLiteral("Непрер"));
    // The caption names the mode that is on, the tool tip the mode a click would change to.
    EXPECT_EQ(control<QToolButton>(*window, "sweepModeButton")->toolTip(),
              QStringLiteral("Перейти на ждущую"));
    EXPECT_EQ(window->frameControls().sweepMode, SweepMode::Continuous);
    // Calibration has no control checked here, so it is read from the settings; 1.5 comes from a
    // line that starts with a blank.
    EXPECT_EQ(channel(Channel::A).calibration, 1.5);
    EXPECT_TRUE(device.calls.contains(QStringLiteral("open 44100")));
    EXPECT_TRUE(device.calls.contains(QStringLiteral("start")));
    EXPECT_TRUE(control<QCheckBox>(*window, "channelBSwitch")->isChecked());
    EXPECT_EQ(window->frameControls(), StartUpFrameControls);
    EXPECT_FALSE(control<QLabel>(*window, "logo")->pixmap().isNull()) << "the logo";
    EXPECT_FALSE(control<QLabel>(*window, "archivePicture")->isVisible());
    // Start-up lays the hidden archive picture exactly over the live screen. Before that it has
    // the place the layout gave it, which the test of the missing logo checks.
    EXPECT_EQ(control<QLabel>(*window, "archivePicture")->geometry(),
              control<ScreenView>(*window, "liveScreen")->geometry());

    const BoxesSeen closing = closeWindow();
    EXPECT_EQ(closing.count, 0);
    EXPECT_EQ(read(QStringLiteral("osc.dat")), ExampleSettings);
    // Flushes are left out so that the two calls that matter stand at the end of the list: the
    // device must be stopped before it is closed.
    const QStringList calls = device.callsWithoutFlush();
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{QStringLiteral("stop"), QStringLiteral("close")}));
}

// The window is given its start folder at start-up and must go on using it. The test moves the
// working folder elsewhere before closing, so a file written by a relative name would turn up in
// the wrong place.
TEST_F(StartedWindowTest, ClosingWritesIntoTheStartFolderWhateverIsCurrent)
{
    start();
    {
        ViewerRecorder viewer;
        press(Qt::Key_F1);
        // Shows that F1 did reach the help page; without it the unchanged working folder below
        // would prove nothing.
        ASSERT_EQ(viewer.opened.size(), 1);
    }
    EXPECT_EQ(QDir::currentPath(), home.workingFolder()) << "help changed the working folder";
    // Help has its own folder below the start folder, so a relative write would create
    // help/osc.dat, which the last check looks for.
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("help"))));

    press(Qt::Key_S); // the trigger goes on (the shipped settings have it off)
    EXPECT_EQ(closeWindow().count, 0);
    // The flag is searched for together with the rate line that follows it, since a lone "1" also
    // occurs in other lines of the file.
    EXPECT_TRUE(read(QStringLiteral("osc.dat")).contains("\r\n1\r\n44100\r\n")) << "the trigger went on";
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("help/osc.dat"))));
}

// One step above the example file: the time base goes from 1000 to 2000 and its spinner from 4 to
// 5.
TEST_F(StartedWindowTest, ATimebaseOf2000ShowsInItsLabelWithTheSpinnerAt5)
{
    write(QStringLiteral("osc.dat"),
          "2000\r\n100\r\n100\r\n0\r\n0\r\n0\r\n44100\r\n 1.00000\r\n 1.00000\r\n100\r\n");
    EXPECT_EQ(start().count, 0);
    EXPECT_EQ(control<TextLabel>(*window, "timeBaseLabel")->text(), QStringLiteral("2000"));
    EXPECT_EQ(control<UpDown>(*window, "timeBaseSpinner")->position(), 5);
}

// The settings are read first, so without them nothing later may have happened: the layout's
// captions stand, the device has had no call and the logo is empty.
TEST_F(StartedWindowTest, AMissingSettingsFileStopsStartUpBeforeCapture)
{
    QFile::remove(path(QStringLiteral("osc.dat")));
    const BoxesSeen boxes = start();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.title, QStringLiteral("Осциллограф"));
    EXPECT_EQ(boxes.text, QStringLiteral("File not found."));
    EXPECT_EQ(boxes.icon, QMessageBox::Critical);
    expectLayoutCaptions(*window);
    EXPECT_TRUE(device.calls.isEmpty()) << "no capture";
    EXPECT_TRUE(control<QLabel>(*window, "logo")->pixmap().isNull()) << "no logo";
    // start() shows the window whether or not start-up succeeded, and the reported error must not
    // have closed it.
    EXPECT_TRUE(window->isVisible()) << "the window is shown all the same";
}

// Pins the order of start-up by what is done and what is not when the logo fails: capture and the
// sweep mode are set, while the place of the archive picture, the channel B switch and the trace
// colours still have their values from before.
TEST_F(StartedWindowTest, AMissingLogoStopsStartUpAfterCapture)
{
    const QRect layoutPlace = QRect(32, 32, 105, 105);
    QFile::remove(path(QStringLiteral("kv.gif")));
    const BoxesSeen boxes = start();
    EXPECT_EQ(boxes.count, 1);
    // The message carries the full path with the platform's separators, so the expected text is
    // built from the temporary folder of this run.
    EXPECT_EQ(boxes.text, QStringLiteral("Cannot open file \"%1\". No such file or directory.")
                              .arg(QDir::toNativeSeparators(path(QStringLiteral("kv.gif")))));
    EXPECT_TRUE(device.calls.contains(QStringLiteral("start"))) << "capture was started before the logo";
    EXPECT_EQ(control<QLabel>(*window, "archivePicture")->geometry(), layoutPlace);
    EXPECT_FALSE(control<QCheckBox>(*window, "channelBSwitch")->isChecked());
    EXPECT_EQ(window->frameControls().traceColours,
              (PerChannel<QRgb>{ScreenColor::Black, ScreenColor::Black}));
    EXPECT_EQ(window->frameControls().sweepMode, SweepMode::Continuous) << "set before the logo";
}

// The name exists but cannot be opened as a file, which must give a reason different from that of
// a missing file.
TEST_F(StartedWindowTest, AFolderInPlaceOfTheLogoCannotBeOpened)
{
    QFile::remove(path(QStringLiteral("kv.gif")));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("kv.gif")));
    const BoxesSeen boxes = start();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text, QStringLiteral("Cannot open file \"%1\". Is a directory.")
                              .arg(QDir::toNativeSeparators(path(QStringLiteral("kv.gif")))));
}

TEST_F(StartedWindowTest, ADamagedLogoReportsTheReadersMessage)
{
    // The text begins with a GIF signature, so the file opens and looks like a picture at first;
    // it is the decoding that fails.
    write(QStringLiteral("kv.gif"), "GIF87a but not really a picture");
    const BoxesSeen boxes = start();
    EXPECT_EQ(boxes.count, 1);
    // Just the kind of message is checked: the file could be opened, so the complaint must come
    // from reading the picture.
    EXPECT_FALSE(boxes.text.startsWith(QStringLiteral("Cannot open file"))) << boxes.text.toStdString();
    EXPECT_FALSE(control<QCheckBox>(*window, "channelBSwitch")->isChecked());
}

// The reader's message is the platform's English one although the toolkit's dialogs speak
// Russian; a logo cut short counts as damaged.
TEST_F(StartedWindowTest, ALogoCutShortIsReportedInEnglishUnderRussianToolkitTexts)
{
    // Has to live through start(), because its destructor takes the translation out of the
    // application again.
    const RussianToolkitTexts russian;
    // If the Russian texts were not loaded, an English message below would show nothing about the
    // translation.
    ASSERT_TRUE(russian.loaded);
    const QByteArray logo = read(QStringLiteral("kv.gif"));
    ASSERT_GT(logo.size(), 100);
    // Half of a real picture keeps a valid beginning but runs out of image data, unlike the
    // made-up bytes of the test before.
    write(QStringLiteral("kv.gif"), logo.left(logo.size() / 2));
    const BoxesSeen boxes = start();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text, QStringLiteral("Unable to read image data."));
    EXPECT_TRUE(control<QLabel>(*window, "logo")->pixmap().isNull());
}

// Runs the same steps for two ways of making osc.dat unwritable after a good start. Closing must
// report the failure in one box, still hide the window and still release the device.
TEST_F(StartedWindowTest, AFailedWriteAtCloseIsReportedOnceAndTheWindowClosesAllTheSame)
{
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; the start
        // folder comes in as the argument.
        void (*spoil)(const QString &home);
        // Left empty where the wording is not checked; the number of boxes is checked in either
        // case.
        QString message;
    };
    const Case cases[] = {
        {"start folder gone", [](const QString &home) { QDir(home).removeRecursively(); },
         QStringLiteral("File not found.")},
        {"osc.dat is a folder",
         [](const QString &home) {
             QFile::remove(home + QStringLiteral("/osc.dat"));
             // Makes osc.dat a folder with something in it, so it can neither be opened for
             // writing nor be removed as an empty folder.
             QDir(home).mkpath(QStringLiteral("osc.dat/inside"));
         },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own window and a fresh copy of the assets. In the first pass there
        // is no window yet, which TearDown() allows for.
        TearDown();
        SetUp();
        start();
        // Comes after start(), so start-up still reads a good file and just the write at close
        // fails.
        c.spoil(home.path());
        const BoxesSeen boxes = closeWindow();
        EXPECT_EQ(boxes.count, 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(boxes.text, c.message);
        }
        // Closing hides the window but does not destroy it; the fixture still owns it, so it can
        // be asked here.
        EXPECT_FALSE(window->isVisible()) << "the window closes all the same";
        const QStringList calls = device.callsWithoutFlush();
        // The device has recorded the calls of the earlier case too, so the end of the list is
        // what belongs to this close.
        EXPECT_EQ(calls.mid(calls.size() - 2),
                  (QStringList{QStringLiteral("stop"), QStringLiteral("close")}));
    }
}

TEST_F(StartedWindowTest, TheSampleRateBoxRestartsCaptureOncePerChangeOfItsText)
{
    // Filters the list anew at each call, so opens() gives the state at that moment. One restart
    // adds one "open" entry.
    const auto opens = [this] { return device.calls.filter(QStringLiteral("open")); };
    start();
    EXPECT_EQ(opens(), QStringList{QStringLiteral("open 44100")}) << "start-up's text sets nothing off";

    control<QComboBox>(*window, "sampleRateBox")
        ->setCurrentIndex(control<QComboBox>(*window, "sampleRateBox")->findText(QStringLiteral("48000")));
    EXPECT_EQ(opens().size(), 2);
    EXPECT_EQ(opens().last(), QStringLiteral("open 48000"));
    EXPECT_EQ(settings().sampleRate, 48000);

    // Each edit of the text restarts; a text that is no number is reported and changes nothing.
    control<QComboBox>(*window, "sampleRateBox")->setFocus();
    // The error box is modal and blocks clear() until it is answered, so the edit has to run
    // inside answerBoxes().
    const BoxesSeen cleared =
        answerBoxes([this] { control<QComboBox>(*window, "sampleRateBox")->lineEdit()->clear(); });
    EXPECT_EQ(cleared.count, 1);
    EXPECT_EQ(cleared.text, QStringLiteral("'' is not a valid integer value."));
    // The rejected text leaves both the running capture and the stored rate as they were.
    EXPECT_EQ(opens().size(), 2);
    EXPECT_EQ(settings().sampleRate, 48000);
    QTest::keyClicks(control<QComboBox>(*window, "sampleRateBox")->lineEdit(), QStringLiteral("96000"));
    // Five keys make five texts, 9, 96, 960, 9600 and 96000, and each is a number, so each
    // restarts capture: 2 opens before and 5 more make 7.
    EXPECT_EQ(opens().size(), 2 + 5);
    EXPECT_EQ(opens().last(), QStringLiteral("open 96000"));

    // Up in the focused box: both sensitivities step, and the box moves to its next rate.
    control<QComboBox>(*window, "sampleRateBox")
        ->setCurrentIndex(control<QComboBox>(*window, "sampleRateBox")->findText(QStringLiteral("22050")));
    // Taken after the box was set to 22050, so that change is not counted with the one the key
    // makes.
    const int before = int(opens().size());
    press(Qt::Key_Down);
    EXPECT_EQ(control<QComboBox>(*window, "sampleRateBox")->currentText(), QStringLiteral("44100"));
    EXPECT_EQ(opens().size(), before + 1);
}

// Takes samples all the way to pixels: known raw values go in at the device, and the trace must
// appear on the two rows that belong to them.
TEST_F(StartedWindowTest, AFillDrawsAFrameOnTheScreen)
{
    // Dividers and calibrations of 1 and offsets of 0 keep the scale plain, so a difference of 100
    // in the samples is 100 rows on the screen; the refresh pause is short.
    write(QStringLiteral("osc.dat"),
          "1000\r\n1\r\n1\r\n0\r\n0\r\n0\r\n44100\r\n 1.00000\r\n 1.00000\r\n10\r\n");
    start();
    // A: a square wave of corrected 0 and 100; B silent.
    feedFill([](std::size_t frame, Channel channel) {
        // The samples on channel A are corrected by adding 96, so raw 4 counts as 100 and raw -96
        // as 0. The level changes every 50 frames: frames 0 to 49 are low, 50 to 99 high, and so
        // on.
        return std::int16_t(channel == Channel::A && (frame / 50) % 2 ? 100 - 96
                            : channel == Channel::A                   ? -96
                                                                      : 0);
    });
    EXPECT_EQ(window->traceMemory().span[0], 100);
    // Renders the live screen's widget into an image, so the test sees what the view paints and
    // not just what was stored.
    const QImage shown = control<ScreenView>(*window, "liveScreen")->grab().toImage();
    int onHigh = 0;
    int onLow = 0;
    for (int x = 0; x < shown.width(); ++x) {
        // Corrected 100 lies on row 52 and corrected 0 on row 152, 100 rows below. Each comparison
        // adds 1 for a pixel in pure green, and a flat trace could fill just one of the rows.
        onHigh += shown.pixel(x, 52) == qRgb(0, 255, 0);
        onLow += shown.pixel(x, 152) == qRgb(0, 255, 0);
    }
    EXPECT_GT(onHigh, 100) << "the trace shows on the live screen";
    EXPECT_GT(onLow, 100);
}

// The settings of a start, and the graticule the screen shows before any sound has come: the
// division spacing follows the sample rate, and halves below 1000 us per division.
struct EmptyScreenCase {
    const char *name;
    // The whole osc.dat of the case. Its first and seventh lines must agree with the two numbers
    // below, from which the expected picture is drawn.
    QByteArray settings;
    std::int32_t sampleRate;
    std::int32_t timeBase;
};
void PrintTo(const EmptyScreenCase &c, std::ostream *out)
{
    *out << c.name;
}

class EmptyScreenTest : public StartedWindowTest, public ::testing::WithParamInterface<EmptyScreenCase> {};

// Draws the graticule a second time from the known rate and time base and compares it with the
// window pixel by pixel, before the device has been fed anything.
TEST_P(EmptyScreenTest, TheGraticuleShowsFromTheStartBeforeAnyFill)
{
    const EmptyScreenCase &c = GetParam();
    write(QStringLiteral("osc.dat"), c.settings);
    EXPECT_EQ(start().count, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(20); // the first showing's paint
    // What the display shows over the live screen, straight from the window's pixels.
    const auto *view = control<ScreenView>(*window, "liveScreen");
    // Takes the window's own pixels instead of asking the view to paint again, which would hide a
    // missing first paint. The RGB32 format makes the pixels opaque and comparable, and mapTo()
    // gives the view's corner in window coordinates for the cut.
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(window->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32)
                             .copy(QRect(view->mapTo(window.get(), QPoint(0, 0)), view->size()));
    Screen expected;
    drawGraticule(expected, c.sampleRate, c.timeBase);
    // Has to stop the test on a difference, because the loop uses the same coordinates in both
    // images.
    ASSERT_EQ(shown.size(), QSize(expected.width(), expected.height()));
    int gray = 0;
    int unlike = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Counted apart from the comparison, so that two equally empty pictures cannot pass.
            gray += shown.pixel(x, y) == ScreenColor::Gray;
            unlike += shown.pixel(x, y) != expected.pixel(x, y);
        }
    }
    EXPECT_GT(gray, 2000) << "graticule lines across the screen";
    EXPECT_EQ(unlike, 0) << "pixels unlike the graticule of the settings";
    EXPECT_GT(device.bytesWanted(), 0u) << "capture waits for its first fill";
}

// clang-format off
const EmptyScreenCase EmptyScreenCases[] = {
    {"Rate44100At1000Us", "1000\r\n1\r\n1\r\n0\r\n0\r\n0\r\n44100\r\n 1.00000\r\n 1.00000\r\n10\r\n",  44100, 1000},
    {"Rate96000At500Us",  "500\r\n1\r\n1\r\n0\r\n0\r\n0\r\n96000\r\n 1.00000\r\n 1.00000\r\n10\r\n",   96000, 500},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Settings, EmptyScreenTest, ::testing::ValuesIn(EmptyScreenCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        // Lets the event go on to the widget; returning true would swallow the paint that is being
        // counted.
        return false;
    }
};

// Uses a refresh of 1000 ms, long enough to act within the pause. It checks that the frame is
// painted before the pause, that clicks work during it, and that the buffer comes back after it.
TEST_F(StartedWindowTest, AFrameIsShownAtOnceAndTheWindowAnswersDuringThePause)
{
    write(QStringLiteral("osc.dat"),
          "1000\r\n1\r\n1\r\n0\r\n0\r\n0\r\n44100\r\n 1.00000\r\n 1.00000\r\n1000\r\n");
    start();
    QTest::qWait(20); // let the first showing paint settle
    PaintCounter counter;
    // Installed after the first paint has settled, so a count above 0 comes from the frame.
    control<ScreenView>(*window, "liveScreen")->installEventFilter(&counter);
    QSignalSpy fills(&window->capture(), &CaptureService::fillCompleted);
    const std::vector<std::uint8_t> fill(SampleLayout::FillBytes, 0);

    // The fill is handled as the main loop handles it; the frame is painted before that returns.
    device.feed(fill);
    // Delivers just the calls queued for the capture service and runs no event loop. Paints posted
    // to the view would stay waiting, so a paint counted below was made while the fill was
    // handled.
    QCoreApplication::sendPostedEvents(&window->capture(), QEvent::MetaCall);
    ASSERT_EQ(fills.size(), 1);
    EXPECT_GT(counter.paints, 0);

    // During the one-second pause a click goes through at once and the buffer stays held.
    QTest::mouseClick(control<QToolButton>(*window, "sweepModeButton"), Qt::LeftButton);
    EXPECT_EQ(control<QToolButton>(*window, "sweepModeButton")->text(), QStringLiteral("Ждущ"));
    device.feed(fill);
    QCoreApplication::sendPostedEvents(&window->capture(), QEvent::MetaCall);
    // Still 1: a fill fed while the buffer is held must not complete.
    EXPECT_EQ(fills.size(), 1);

    // The pause's end hands the buffer back: the next fill completes (and waiting sweep keeps it).
    QTest::qWait(1100);
    // The wait of 1100 ms outlasts the pause of 1000 ms, so a buffer is there again to take this
    // fill.
    device.feed(fill);
    EXPECT_TRUE(QTest::qWaitFor([&fills] { return fills.size() == 2; }, 2000));
}

// Checks the box after its text was set from the file: the arrow keys must step from that rate,
// and the text, the device and the settings must agree after each step.
TEST_F(StartedWindowTest, UpAndDownInTheRateBoxAfterAStartFromTheFileStepToTheNeighbouringRates)
{
    const auto opens = [this] { return device.calls.filter(QStringLiteral("open")); };
    start();
    QComboBox *rates = control<QComboBox>(*window, "sampleRateBox");
    ASSERT_EQ(rates->currentText(), QStringLiteral("44100"));
    EXPECT_EQ(opens(), QStringList{QStringLiteral("open 44100")}) << "start-up's text restarts nothing";

    rates->setFocus();
    struct Step {
        Qt::Key key;
        const char *rate;
    };
    // Each step starts where the last one ended: 44100 down to 48000, up to 44100, up to 22050.
    // Down moves along the list, which here means to a higher rate.
    const Step steps[] = {{Qt::Key_Down, "48000"}, {Qt::Key_Up, "44100"}, {Qt::Key_Up, "22050"}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.rate);
        press(step.key);
        EXPECT_EQ(rates->currentText(), QLatin1String(step.rate));
        EXPECT_EQ(opens().last(), QStringLiteral("open ") + QLatin1String(step.rate));
        EXPECT_EQ(settings().sampleRate, QByteArray(step.rate).toInt());
    }

    // A rate typed into the box is its current item as well; a text of no item has none.
    rates->lineEdit()->selectAll();
    QTest::keyClicks(rates->lineEdit(), QStringLiteral("96000"));
    // The box finds the typed text among its items, so the next Down goes on from 96000 to 192000
    // and not from the item chosen before.
    EXPECT_EQ(rates->currentIndex(), rates->findText(QStringLiteral("96000")));
    press(Qt::Key_Down);
    EXPECT_EQ(rates->currentText(), QStringLiteral("192000"));
    rates->lineEdit()->selectAll();
    QTest::keyClicks(rates->lineEdit(), QStringLiteral("50000"));
    // No item has this text, yet it is a valid number, so capture is still opened with it.
    EXPECT_EQ(rates->currentIndex(), -1);
    EXPECT_EQ(rates->currentText(), QStringLiteral("50000")) << "the text stays as typed";
    EXPECT_EQ(opens().last(), QStringLiteral("open 50000"));
}

TEST_F(StartedWindowTest, CyrillicBytesInASettingsLineShowAsLettersAndAreWrittenBackUnchanged)
{
    write(QStringLiteral("osc.dat"),
          "1000\r\n\xC0\xC1\r\n100\r\n0\r\n0\r\n1\r\n44100\r\n 1.50000\r\n 1.50000\r\n100\r\n");
    const BoxesSeen boxes = start();
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text, QStringLiteral("'АБ' is not a valid integer value."));
    EXPECT_EQ(control<TextLabel>(*window, "dividerALabel")->text(), QStringLiteral("АБ"));

    EXPECT_EQ(closeWindow().count, 0);
    const QList<QByteArray> lines = read(QStringLiteral("osc.dat")).split('\n');
    ASSERT_GE(lines.size(), 2);
    // Compared as raw bytes with the CR that splitting at LF leaves, so a save in another encoding
    // would be noticed.
    EXPECT_EQ(lines[1], QByteArray("\xC0\xC1\r"));
}

namespace {

// A start that could not read the settings leaves nothing worth saving in the controls: closing
// keeps a file that is there and writes the defaults where none is, so the next start reads.
TEST_F(StartedWindowTest, AFailedStartNeverSpoilsTheSettingsFile)
{
    const QByteArray damaged =
        "1000\r\nabc\r\n100\r\n0\r\n0\r\n0\r\n44100\r\n 1.00000\r\n 1.00000\r\n100\r\n";
    write(QStringLiteral("osc.dat"), damaged);
    EXPECT_EQ(start().count, 1);
    EXPECT_EQ(closeWindow().count, 0);
    EXPECT_EQ(read(QStringLiteral("osc.dat")), damaged) << "kept for the user to mend";
    // Destroys the old window before the next start(). The assignment there creates the new window
    // first, so two windows would otherwise hold the same device for a moment.
    window.reset();

    QFile::remove(path(QStringLiteral("osc.dat")));
    EXPECT_EQ(start().count, 1) << "File not found";
    EXPECT_EQ(closeWindow().count, 0);
    // The macro must be a string literal, as it is joined to the rest of the path when compiled.
    // The shipped file is the measure for the defaults written at close.
    QFile shipped(QStringLiteral(OSC_SOURCE_DIR "/assets/osc.dat"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(read(QStringLiteral("osc.dat")), shipped.readAll()) << "the defaults";
    window.reset();
    // Closes the circle: the file written after the failed start is read without an error.
    EXPECT_EQ(start().count, 0) << "the next start reads them";
}

} // namespace

namespace {

// F1 with no viewer for the page: the user is told, in a box of the window's language.
TEST_F(StartedWindowTest, HelpWithoutAViewerSaysSo)
{
    ASSERT_EQ(start().count, 0);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file")); // the offscreen platform opens nothing
    const BoxesSeen seen = answerBoxes([this] { press(Qt::Key_F1); });
    EXPECT_EQ(seen.count, 1);
    // Just the start and the end of the text are checked, because the path between them contains
    // the temporary folder, which differs from run to run.
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Не удалось открыть страницу помощи")))
        << seen.text.toStdString();
    EXPECT_TRUE(seen.text.endsWith(QStringLiteral("/help/osc.htm")));
}

} // namespace
