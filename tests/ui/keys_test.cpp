// The window's keys: the key-down and character maps as a table of (focused control, key,
// modifiers) -> effect, the key preview that leaves every key to the focused control, and help on
// F1 from an entry field.

#include "screen_view.h"
#include "started_window.h"
#include "text_label.h"
#include "ui_fixture.h"
#include "updown.h"
#include "viewer_recorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// What the settings should hold for each timebase spinner position. Positions count from 1 and the
// array from 0, so a position is looked up as position - 1: the first, 1, gives 100 and the last,
// 7, gives 10000.
const int TimeBases[] = {100, 200, 500, 1000, 2000, 5000, 10000};
// The same lookup for both sensitivity spinners, but falling: position 1 is 1000 and position 10
// is 1. Stepping a spinner up therefore makes its divider smaller.
const int Dividers[] = {1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

// Positions counted from 1, not the values they stand for: timeBase runs to 7, a and b to 10. A
// number outside these ranges would index past the ends of TimeBases or Dividers in the checks.
struct Spinners {
    int timeBase; // timebase spinner
    int a;        // sensitivity A spinner
    int b;        // sensitivity B spinner
};

// One row of the table. The flags say which effects must show, and a false flag is checked as
// strictly as a true one: the value concerned has to be what the setup left. Reading is flagged
// apart from the positions because a spinner at its end is read again without moving, as in
// LeftAtFirst.
struct KeyCase {
    const char *name;
    const char *focus; // the control that has the input focus; scopeWindow: none, the window has it
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Kept apart from the key so that a row can type a character other than the key's own:
    // CyrillicOnTheSKey sends Key_S with a Cyrillic letter and expects no toggle, so the window
    // must go by the character.
    const char *text; // the character typed, or nullptr for what the key types by itself
    Spinners before;
    Spinners after;
    bool timeBaseRead;  // ReadTimeBaseStep ran
    bool dividersRead;  // both dividers read from their spinners
    bool syncToggled;   // the trigger toggled
    bool offsetsZeroed; // OffsetA and OffsetB and their track bars went to 0
    // Stays 20 in every row but LeftOnHorizontalOffsetSlider, where the focused slider takes Left
    // as well as the window and moves to 18.
    int offsetX;        // OffsetX afterwards; 20 before
};

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;

// clang-format off
const KeyCase KeyCases[] = {
    // Timebase: Left and Right step the timebase spinner, kept in range (no wrap), then read it.
    {"Left",                         "scopeWindow",            Qt::Key_Left,  None,                nullptr, {4, 5, 5},  {3, 5, 5},  true,  false, false, false, 20},
    {"Right",                        "scopeWindow",            Qt::Key_Right, None,                nullptr, {4, 5, 5},  {5, 5, 5},  true,  false, false, false, 20},
    {"LeftAtFirst",                  "scopeWindow",            Qt::Key_Left,  None,                nullptr, {1, 5, 5},  {1, 5, 5},  true,  false, false, false, 20},
    {"RightAtLast",                  "scopeWindow",            Qt::Key_Right, None,                nullptr, {7, 5, 5},  {7, 5, 5},  true,  false, false, false, 20},
    // Sensitivity: Up and Down step both channels, each stopping at its own end.
    {"Up",                           "scopeWindow",            Qt::Key_Up,    None,                nullptr, {4, 5, 3},  {4, 6, 4},  false, true,  false, false, 20},
    {"UpOneAtEnd",                   "scopeWindow",            Qt::Key_Up,    None,                nullptr, {4, 10, 8}, {4, 10, 9}, false, true,  false, false, 20},
    {"Down",                         "scopeWindow",            Qt::Key_Down,  None,                nullptr, {4, 5, 3},  {4, 4, 2},  false, true,  false, false, 20},
    {"DownBothAtEnd",                "scopeWindow",            Qt::Key_Down,  None,                nullptr, {4, 1, 1},  {4, 1, 1},  false, true,  false, false, 20},
    // Modifiers are not looked at.
    {"ShiftLeft",                    "scopeWindow",            Qt::Key_Left,  Qt::ShiftModifier,   nullptr, {4, 5, 5},  {3, 5, 5},  true,  false, false, false, 20},
    {"CtrlUp",                       "scopeWindow",            Qt::Key_Up,    Qt::ControlModifier, nullptr, {4, 5, 5},  {4, 6, 6},  false, true,  false, false, 20},
    {"AltRight",                     "scopeWindow",            Qt::Key_Right, Qt::AltModifier,     nullptr, {4, 5, 5},  {5, 5, 5},  true,  false, false, false, 20},
    // Characters.
    {"s",                            "scopeWindow",            Qt::Key_S,     None,                "s",     {4, 5, 5},  {4, 5, 5},  false, false, true,  false, 20},
    {"S",                            "scopeWindow",            Qt::Key_S,     Qt::ShiftModifier,   "S",     {4, 5, 5},  {4, 5, 5},  false, false, true,  false, 20},
    // With Ctrl or Alt a key types no character to the window: no toggle, no zeroing.
    {"AltS",                         "scopeWindow",            Qt::Key_S,     Qt::AltModifier,     "s",     {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"CtrlZero",                     "scopeWindow",            Qt::Key_0,     Qt::ControlModifier, "0",     {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"CyrillicOnTheSKey",            "scopeWindow",            Qt::Key_S,     None,                "ы",     {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"CyrillicEs",                   "scopeWindow",            Qt::Key_S,     None,                "с",     {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"Zero",                         "scopeWindow",            Qt::Key_0,     None,                "0",     {4, 5, 5},  {4, 5, 5},  false, false, false, true,  20},
    {"OtherLetter",                  "scopeWindow",            Qt::Key_A,     None,                "a",     {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    // An entry field with the focus turns everything off but F1, F2 and F3.
    {"LeftInRefreshEntry",           "refreshEntry",           Qt::Key_Left,  None,                nullptr, {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"UpInRefreshEntry",             "refreshEntry",           Qt::Key_Up,    None,                nullptr, {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"sInRefreshEntry",              "refreshEntry",           Qt::Key_S,     None,                "s",     {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"ZeroInRefreshEntry",           "refreshEntry",           Qt::Key_0,     None,                "0",     {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"RightInCalibrationEntry",      "calibrationEntry",       Qt::Key_Right, None,                nullptr, {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"DownInCalibrationEntry",       "calibrationEntry",       Qt::Key_Down,  None,                nullptr, {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    {"SInCalibrationEntry",          "calibrationEntry",       Qt::Key_S,     Qt::ShiftModifier,   "S",     {4, 5, 5},  {4, 5, 5},  false, false, false, false, 20},
    // Other focused controls: the window acts and the control also takes the key.
    {"UpInRateBox",                  "sampleRateBox",          Qt::Key_Up,    None,                nullptr, {4, 5, 5},  {4, 6, 6},  false, true,  false, false, 20},
    {"ZeroInRateBox",                "sampleRateBox",          Qt::Key_0,     None,                "0",     {4, 5, 5},  {4, 5, 5},  false, false, false, true,  20},
    {"LeftOnHorizontalOffsetSlider", "horizontalOffsetSlider", Qt::Key_Left,  None,                nullptr, {4, 5, 5},  {3, 5, 5},  true,  false, false, false, 18},
};
// clang-format on

class KeyMapTest : public WindowTest, public ::testing::WithParamInterface<KeyCase> {};

// Brings the window to the row's state, marks the labels, sets the focus, sends one key and then
// compares everything any row can change. Checking all of it in every row also catches a key with
// an effect it should not have.
TEST_P(KeyMapTest, KeyActsAsMapped)
{
    const KeyCase &c = GetParam();

    // A known state: spinners read, offsets away from 0, synchronisation off, unread labels.
    control<UpDown>(*window, "timeBaseSpinner")->setPosition(c.before.timeBase);
    control<UpDown>(*window, "sensitivityASpinner")->setPosition(c.before.a);
    control<UpDown>(*window, "sensitivityBSpinner")->setPosition(c.before.b);
    // Read explicitly so that the settings match the positions before the key. A row whose key
    // reads nothing, such as "s", still expects the timebase of position 4, 1000, and the dividers
    // of position 5, 50.
    window->readTimeBaseStep();
    window->readDivider(Channel::A);
    window->readDivider(Channel::B);
    // The offsets are non-zero, so that zeroing shows, and differ between the channels, so that a
    // mix-up of A and B shows too.
    control<QSlider>(*window, "offsetASlider")->setValue(40);
    control<QSlider>(*window, "offsetBSlider")->setValue(-30);
    control<QSlider>(*window, "horizontalOffsetSlider")->setValue(20);
    // A text no number can produce: a label that still holds it was not written by the key. It has
    // to be set after the reads above, which would otherwise replace it.
    const QString unread = QStringLiteral("?");
    control<TextLabel>(*window, "timeBaseLabel")->setText(unread);
    control<TextLabel>(*window, "dividerALabel")->setText(unread);
    control<TextLabel>(*window, "dividerBLabel")->setText(unread);
    // The rows for the calibration entry press its button first, before the focus is set, so that
    // the entry is there to take it.
    if (QLatin1String(c.focus) == QLatin1String("calibrationEntry"))
        control<QToolButton>(*window, "calibrateButton")->click();
    // "scopeWindow" stands for the window itself rather than a control inside it, so it is not
    // looked up by name.
    QWidget *focused =
        QLatin1String(c.focus) == QLatin1String("scopeWindow") ? window.get() : control(*window, c.focus);
    // Ends the case here, as the focus call and the key events below need a widget.
    ASSERT_NE(focused, nullptr);
    focus(focused);

    // With a text given, the event carries exactly that character beside the key code; keyClick
    // would derive the character from the key. The text is decoded as UTF-8 for the Cyrillic rows.
    // Both branches send a press and a release.
    if (c.text)
        QTest::sendKeyEvent(QTest::Click, focused, c.key, QString::fromUtf8(c.text), c.modifiers);
    else
        QTest::keyClick(focused, c.key, c.modifiers);

    EXPECT_EQ(control<UpDown>(*window, "timeBaseSpinner")->position(), c.after.timeBase);
    EXPECT_EQ(control<UpDown>(*window, "sensitivityASpinner")->position(), c.after.a);
    EXPECT_EQ(control<UpDown>(*window, "sensitivityBSpinner")->position(), c.after.b);
    // Traced for the row Left: the spinner goes from 4 to 3, and TimeBases[2] is 500. For Up, A
    // goes from 5 to 6 and B from 3 to 4, so the dividers are Dividers[5] = 20 and Dividers[3] =
    // 100.
    EXPECT_EQ(settings().timeBase, TimeBases[c.after.timeBase - 1]);
    EXPECT_EQ(channel(Channel::A).divider, Dividers[c.after.a - 1]);
    EXPECT_EQ(channel(Channel::B).divider, Dividers[c.after.b - 1]);
    // The label tells a read from no read where the position cannot: in LeftAtFirst the spinner
    // stays at 1 and the setting at 100, but the label must change from "?" to "100".
    EXPECT_EQ(control<TextLabel>(*window, "timeBaseLabel")->text(),
              c.timeBaseRead ? QString::number(settings().timeBase) : unread);
    EXPECT_EQ(control<TextLabel>(*window, "dividerALabel")->text(),
              c.dividersRead ? QString::number(channel(Channel::A).divider) : unread);
    // Both dividers are read even when one channel cannot move: in UpOneAtEnd A stays at 10 and
    // shows 1, while B goes from 8 to 9 and shows 2.
    EXPECT_EQ(control<TextLabel>(*window, "dividerBLabel")->text(),
              c.dividersRead ? QString::number(channel(Channel::B).divider) : unread);
    // The setup does not touch the trigger, so this relies on the window starting with it off; a
    // single toggle then leaves it on.
    EXPECT_EQ(settings().triggerOn, c.syncToggled);
    EXPECT_EQ(control<QToolButton>(*window, "triggerButton")->text(),
              c.syncToggled ? QStringLiteral("Вкл") : QStringLiteral("Выкл"));
    // The setup moved only the sliders, so in the rows without zeroing the 40 and -30 here also
    // show that a slider's value reaches its channel.
    EXPECT_EQ(channel(Channel::A).offset(), c.offsetsZeroed ? 0 : 40);
    EXPECT_EQ(control<QSlider>(*window, "offsetASlider")->value(), c.offsetsZeroed ? 0 : 40);
    EXPECT_EQ(channel(Channel::B).offset(), c.offsetsZeroed ? 0 : -30);
    EXPECT_EQ(control<QSlider>(*window, "offsetBSlider")->value(), c.offsetsZeroed ? 0 : -30);
    // The key 0 clears the two vertical offsets but not this one: the row Zero still expects 20.
    EXPECT_EQ(window->frameControls().horizontalShift, c.offsetX);
    EXPECT_EQ(control<QSlider>(*window, "horizontalOffsetSlider")->value(), c.offsetX);
    // Acting on a key must not move the focus, or the next key would go to another control.
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMapTest, ::testing::ValuesIn(KeyCases),
                         [](const ::testing::TestParamInfo<KeyCase> &info) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // needs every name to be different, which binds the name column of
                             // the table; "s" and "S" count as two names.
                             return std::string(info.param.name);
                         });

class KeyPreviewTest : public WindowTest {};

// The window's handlers do not consume a key: the focused control still gets it.
TEST_F(KeyPreviewTest, FocusedControlStillGetsTheKey)
{
    focus(control<QLineEdit>(*window, "refreshEntry"));
    // Both characters are ones the window acts on elsewhere, so they would be missing from the
    // entry if the window kept them for itself.
    QTest::keyClicks(control<QLineEdit>(*window, "refreshEntry"), QStringLiteral("s0"));
    EXPECT_EQ(control<QLineEdit>(*window, "refreshEntry")->text(), QStringLiteral("s0"));

    // Starts above the rate expected below, so that Down has an entry to move to.
    control<QComboBox>(*window, "sampleRateBox")->setCurrentIndex(1);
    focus(control<QComboBox>(*window, "sampleRateBox"));
    QTest::keyClick(control<QComboBox>(*window, "sampleRateBox"), Qt::Key_Down);
    EXPECT_EQ(control<QComboBox>(*window, "sampleRateBox")->currentText(), QStringLiteral("48000"));
    EXPECT_EQ(channel(Channel::A).divider, 1000) << "Down also lowered the sensitivities";
    QTest::keyClicks(control<QComboBox>(*window, "sampleRateBox"), QStringLiteral("0"));
    EXPECT_TRUE(control<QComboBox>(*window, "sampleRateBox")->currentText().endsWith(QLatin1Char('0')));
}

// A key that its control leaves unused climbs to the control's parents (the check box ignores
// letters and digits); the window still acts on it once.
TEST_F(KeyPreviewTest, EachKeyActsOnce)
{
    focus(control<QCheckBox>(*window, "channelBSwitch"));
    QTest::sendKeyEvent(QTest::Click, control<QCheckBox>(*window, "channelBSwitch"), Qt::Key_S,
                        QStringLiteral("s"), Qt::NoModifier);
    // Two toggles would cancel out and leave the trigger off, so "on" after one key means it acted
    // an odd number of times.
    EXPECT_TRUE(settings().triggerOn) << "toggled more than once";
    // The second press must count as a new key: whatever keeps one press from acting twice must
    // not swallow the next one.
    QTest::sendKeyEvent(QTest::Click, control<QCheckBox>(*window, "channelBSwitch"), Qt::Key_S,
                        QStringLiteral("s"), Qt::NoModifier);
    EXPECT_FALSE(settings().triggerOn);
}

// With no control focused the window itself gets the keys, and acts on them.
TEST_F(KeyPreviewTest, WindowWithoutFocusedControlActs)
{
    focus(window.get());
    QTest::keyClick(window.get(), Qt::Key_Right);
    // The timebase spinner starts at 1 here, so one step gives position 2 and the second timebase,
    // 200.
    EXPECT_EQ(control<UpDown>(*window, "timeBaseSpinner")->position(), 2);
    EXPECT_EQ(settings().timeBase, 200);
}

// Goes through three steps on one window: Esc in an entry leaves the archive view, Esc on another
// control ends it, and the button ends it as well.
TEST_F(KeyPreviewTest, EscReturnsToLiveUnlessAnEntryHasTheFocus)
{
    // Sets up the look of an opened archive picture by hand, changing just the widgets and the
    // title that isLive examines, so no picture file is needed.
    const auto showArchiveView = [this] {
        control<ScreenView>(*window, "liveScreen")->hide();
        control<QLabel>(*window, "archivePicture")->show();
        control<TextLabel>(*window, "archiveBanner")->show();
        window->setWindowTitle(QStringLiteral("Файл 1.gif"));
    };
    // All four signs must agree, so a view only partly switched back does not count as live.
    // isVisibleTo asks about visibility relative to the window, so the answer does not depend on
    // the window itself being on the display.
    const auto isLive = [this] {
        return control<ScreenView>(*window, "liveScreen")->isVisibleTo(window.get()) &&
               !control<QLabel>(*window, "archivePicture")->isVisibleTo(window.get()) &&
               !control<TextLabel>(*window, "archiveBanner")->isVisibleTo(window.get()) &&
               window->windowTitle() == QStringLiteral("Осциллограф");
    };

    showArchiveView();
    focus(control<QLineEdit>(*window, "refreshEntry"));
    QTest::keyClick(control<QLineEdit>(*window, "refreshEntry"), Qt::Key_Escape);
    EXPECT_FALSE(isLive());

    // The archive view is still up from the step before, so it is not set again; only the focus
    // changes between the two Esc presses.
    focus(control<QCheckBox>(*window, "channelBSwitch"));
    QTest::keyClick(control<QCheckBox>(*window, "channelBSwitch"), Qt::Key_Escape);
    EXPECT_TRUE(isLive());

    // Needed again because the Esc just before went back to the live view.
    showArchiveView();
    control<QToolButton>(*window, "backToLiveButton")->click();
    EXPECT_TRUE(isLive());
}

// A window started in a start folder that has no help folder until the test makes one.
class HelpTest : public StartedWindowTest {
protected:
    // The base class has to run first, as it provides the start folder; the window is started
    // last, once the help folder is gone. A failed ASSERT in SetUp keeps the test body from
    // running.
    void SetUp() override
    {
        StartedWindowTest::SetUp();
        // Also succeeds when there is no such folder, as removeRecursively returns true for a
        // directory that does not exist.
        ASSERT_TRUE(QDir(path(QStringLiteral("help"))).removeRecursively());
        ASSERT_EQ(start().count, 0);
    }
    // Makes an empty folder, without the page in it. mkdir fails if the folder is already there,
    // so a test can call this once. A failed ASSERT leaves just this helper, and the test goes on
    // with the failure recorded.
    void makeHelpFolder() { ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("help"))); }
    // The application's focus widget is compared because setFocus on a window that is not active
    // would not make the widget receive the keyboard focus.
    void focus(QWidget *widget)
    {
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    // Holds the pages asked for in `opened`. GoogleTest makes a new fixture for every test, so one
    // test's pages do not show up in the next.
    ViewerRecorder viewer;
};

TEST_F(HelpTest, F1InTheCalibrationEntryWithoutHelpFolderShowsOneErrorBox)
{
    control<QToolButton>(*window, "calibrateButton")->click();
    focus(control<QLineEdit>(*window, "calibrationEntry"));
    const QString before = QDir::currentPath();

    // The key is sent inside answerBoxes because a modal box holds up the click until it is
    // answered.
    const BoxesSeen boxes =
        answerBoxes([&] { QTest::keyClick(control<QLineEdit>(*window, "calibrationEntry"), Qt::Key_F1); });

    // Exactly one: a key that both the entry and the window answered would bring up a second box.
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.title, QStringLiteral("Осциллограф"));
    EXPECT_EQ(boxes.text, QStringLiteral("File not found."));
    EXPECT_EQ(boxes.icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.buttons, 1);
    EXPECT_TRUE(viewer.opened.isEmpty()) << "a viewer was started";
    EXPECT_EQ(QDir::currentPath(), before);
    // The program goes on: the entry is still there and keeps the window's focus.
    EXPECT_TRUE(control<QLineEdit>(*window, "calibrationEntry")->isVisible());
    // Asks the window for its own focus widget, which it remembers even while it is not the active
    // window, as may be the case just after a modal box closes.
    EXPECT_EQ(window->focusWidget(), control<QLineEdit>(*window, "calibrationEntry"));
}

TEST_F(HelpTest, HelpOpensThePageWhateverTheWorkingFolderAndLeavesItAlone)
{
    makeHelpFolder();
    // The temporary folder may be reached through a symbolic link; the expected address is built
    // from the resolved path.
    const QString help = QDir(home.path()).canonicalPath() + QStringLiteral("/help");
    // The page itself is not created, so the test expects it to be handed to the viewer on the
    // strength of the folder alone.
    const QUrl page = QUrl::fromLocalFile(help + QStringLiteral("/osc.htm"));

    // One way of asking for help: `ask` performs it and `name` marks its failures in the loop's
    // trace.
    struct Way {
        const char *name;
        std::function<void()> ask;
    };
    const Way ways[] = {
        {"F1 in the refresh entry",
         [&] {
             focus(control<QLineEdit>(*window, "refreshEntry"));
             QTest::keyClick(control<QLineEdit>(*window, "refreshEntry"), Qt::Key_F1);
         }},
        {"Shift+F1",
         [&] {
             focus(control<QCheckBox>(*window, "channelBSwitch"));
             QTest::keyClick(control<QCheckBox>(*window, "channelBSwitch"), Qt::Key_F1, Qt::ShiftModifier);
         }},
        {"helpButton", [&] { control<QToolButton>(*window, "helpButton")->click(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // Emptied for every way, so that the list compared below holds just this way's page.
        viewer.opened.clear();
        // Set to a folder other than the start folder before every way, so a page looked up
        // relative to the working folder would not be found.
        ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
        const BoxesSeen boxes = answerBoxes(way.ask);
        EXPECT_EQ(boxes.count, 0);
        // Comparing the whole list also fails when the page is opened twice for one request.
        EXPECT_EQ(viewer.opened, QList<QUrl>{page});
        // Both sides are resolved, since the temporary path can contain a symbolic link that the
        // current path shows already followed.
        EXPECT_EQ(QDir::current().canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
    }
}

TEST_F(HelpTest, HelpButtonWithoutHelpFolderShowsTheBox)
{
    // SetUp removed the help folder and this test does not make one, so the button must end in the
    // same message as F1.
    const BoxesSeen boxes = answerBoxes([&] { control<QToolButton>(*window, "helpButton")->click(); });
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text, QStringLiteral("File not found."));
    EXPECT_TRUE(viewer.opened.isEmpty());
}

} // namespace
