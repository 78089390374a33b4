// The window's keys: the key-down and character maps as a table of (focused control, key,
// modifiers) -> effect, the key preview that leaves every key to the focused control, and help on
// F1 from an entry field.

#include "screen_view.h"
#include "text_label.h"
#include "ui_fixture.h"
#include "updown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

namespace {

const int TimeBases[] = {100, 200, 500, 1000, 2000, 5000, 10000};
const int Dividers[] = {1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

struct Spinners {
    int timeBase; // UpDown1
    int a;        // UpDown2
    int b;        // UpDown3
};

struct KeyCase {
    const char *name;
    const char *focus; // the control that has the input focus; Form2: none, the window has it
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *text; // the character typed, or nullptr for what the key types by itself
    Spinners before;
    Spinners after;
    bool timeBaseRead;  // ReadTimeBaseStep ran
    bool dividersRead;  // ReadDividerA and ReadDividerB ran
    bool syncToggled;   // ToggleSync ran
    bool offsetsZeroed; // OffsetA and OffsetB and their track bars went to 0
    int offsetX;        // OffsetX afterwards; 20 before
};

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;

const KeyCase KeyCases[] = {
    // Timebase: Left and Right step UpDown1, kept in range (no wrap), then read it.
    {"Left", "Form2", Qt::Key_Left, None, nullptr, {4, 5, 5}, {3, 5, 5}, true, false, false, false, 20},
    {"Right", "Form2", Qt::Key_Right, None, nullptr, {4, 5, 5}, {5, 5, 5}, true, false, false, false, 20},
    {"LeftAtFirst",
     "Form2",
     Qt::Key_Left,
     None,
     nullptr,
     {1, 5, 5},
     {1, 5, 5},
     true,
     false,
     false,
     false,
     20},
    {"RightAtLast",
     "Form2",
     Qt::Key_Right,
     None,
     nullptr,
     {7, 5, 5},
     {7, 5, 5},
     true,
     false,
     false,
     false,
     20},
    // Sensitivity: Up and Down step both channels, each stopping at its own end.
    {"Up", "Form2", Qt::Key_Up, None, nullptr, {4, 5, 3}, {4, 6, 4}, false, true, false, false, 20},
    {"UpOneAtEnd", "Form2", Qt::Key_Up, None, nullptr, {4, 10, 8}, {4, 10, 9}, false, true, false, false, 20},
    {"Down", "Form2", Qt::Key_Down, None, nullptr, {4, 5, 3}, {4, 4, 2}, false, true, false, false, 20},
    {"DownBothAtEnd",
     "Form2",
     Qt::Key_Down,
     None,
     nullptr,
     {4, 1, 1},
     {4, 1, 1},
     false,
     true,
     false,
     false,
     20},
    // Modifiers are not looked at.
    {"ShiftLeft",
     "Form2",
     Qt::Key_Left,
     Qt::ShiftModifier,
     nullptr,
     {4, 5, 5},
     {3, 5, 5},
     true,
     false,
     false,
     false,
     20},
    {"CtrlUp",
     "Form2",
     Qt::Key_Up,
     Qt::ControlModifier,
     nullptr,
     {4, 5, 5},
     {4, 6, 6},
     false,
     true,
     false,
     false,
     20},
    {"AltRight",
     "Form2",
     Qt::Key_Right,
     Qt::AltModifier,
     nullptr,
     {4, 5, 5},
     {5, 5, 5},
     true,
     false,
     false,
     false,
     20},
    // Characters.
    {"s", "Form2", Qt::Key_S, None, "s", {4, 5, 5}, {4, 5, 5}, false, false, true, false, 20},
    {"S", "Form2", Qt::Key_S, Qt::ShiftModifier, "S", {4, 5, 5}, {4, 5, 5}, false, false, true, false, 20},
    // With Ctrl or Alt a key types no character to the window: no toggle, no zeroing.
    {"AltS", "Form2", Qt::Key_S, Qt::AltModifier, "s", {4, 5, 5}, {4, 5, 5}, false, false, false, false, 20},
    {"CtrlZero",
     "Form2",
     Qt::Key_0,
     Qt::ControlModifier,
     "0",
     {4, 5, 5},
     {4, 5, 5},
     false,
     false,
     false,
     false,
     20},
    {"CyrillicOnTheSKey",
     "Form2",
     Qt::Key_S,
     None,
     "ы",
     {4, 5, 5},
     {4, 5, 5},
     false,
     false,
     false,
     false,
     20},
    {"CyrillicEs", "Form2", Qt::Key_S, None, "с", {4, 5, 5}, {4, 5, 5}, false, false, false, false, 20},
    {"Zero", "Form2", Qt::Key_0, None, "0", {4, 5, 5}, {4, 5, 5}, false, false, false, true, 20},
    {"OtherLetter", "Form2", Qt::Key_A, None, "a", {4, 5, 5}, {4, 5, 5}, false, false, false, false, 20},
    // An entry field with the focus turns everything off but F1, F2 and F3.
    {"LeftInEdit2",
     "Edit2",
     Qt::Key_Left,
     None,
     nullptr,
     {4, 5, 5},
     {4, 5, 5},
     false,
     false,
     false,
     false,
     20},
    {"UpInEdit2", "Edit2", Qt::Key_Up, None, nullptr, {4, 5, 5}, {4, 5, 5}, false, false, false, false, 20},
    {"sInEdit2", "Edit2", Qt::Key_S, None, "s", {4, 5, 5}, {4, 5, 5}, false, false, false, false, 20},
    {"ZeroInEdit2", "Edit2", Qt::Key_0, None, "0", {4, 5, 5}, {4, 5, 5}, false, false, false, false, 20},
    {"RightInEdit1",
     "Edit1",
     Qt::Key_Right,
     None,
     nullptr,
     {4, 5, 5},
     {4, 5, 5},
     false,
     false,
     false,
     false,
     20},
    {"DownInEdit1",
     "Edit1",
     Qt::Key_Down,
     None,
     nullptr,
     {4, 5, 5},
     {4, 5, 5},
     false,
     false,
     false,
     false,
     20},
    {"SInEdit1",
     "Edit1",
     Qt::Key_S,
     Qt::ShiftModifier,
     "S",
     {4, 5, 5},
     {4, 5, 5},
     false,
     false,
     false,
     false,
     20},
    // Other focused controls: the window acts and the control also takes the key.
    {"UpInRateBox",
     "ComboBox4",
     Qt::Key_Up,
     None,
     nullptr,
     {4, 5, 5},
     {4, 6, 6},
     false,
     true,
     false,
     false,
     20},
    {"ZeroInRateBox", "ComboBox4", Qt::Key_0, None, "0", {4, 5, 5}, {4, 5, 5}, false, false, false, true, 20},
    {"LeftOnTrackBar1",
     "TrackBar1",
     Qt::Key_Left,
     None,
     nullptr,
     {4, 5, 5},
     {3, 5, 5},
     true,
     false,
     false,
     false,
     18},
};

class KeyMapTest : public FormTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyMapTest, KeyActsAsMapped)
{
    const KeyCase &c = GetParam();

    // A known state: spinners read, offsets away from 0, synchronisation off, unread labels.
    form->UpDown1()->setPosition(c.before.timeBase);
    form->UpDown2()->setPosition(c.before.a);
    form->UpDown3()->setPosition(c.before.b);
    form->ReadTimeBaseStep();
    form->ReadDividerA();
    form->ReadDividerB();
    form->TrackBar3()->setValue(40);
    form->TrackBar5()->setValue(-30);
    form->TrackBar1()->setValue(20);
    const QString unread = QStringLiteral("?");
    form->Label6()->setText(unread);
    form->Label9()->setText(unread);
    form->Label10()->setText(unread);
    if (QLatin1String(c.focus) == QLatin1String("Edit1"))
        form->SpeedButton4()->click();
    QWidget *focused = QLatin1String(c.focus) == QLatin1String("Form2") ? form.get() : control(c.focus);
    ASSERT_NE(focused, nullptr);
    focus(focused);

    if (c.text)
        QTest::sendKeyEvent(QTest::Click, focused, c.key, QString::fromUtf8(c.text), c.modifiers);
    else
        QTest::keyClick(focused, c.key, c.modifiers);

    EXPECT_EQ(form->UpDown1()->position(), c.after.timeBase);
    EXPECT_EQ(form->UpDown2()->position(), c.after.a);
    EXPECT_EQ(form->UpDown3()->position(), c.after.b);
    EXPECT_EQ(Scope.TimeBase, TimeBases[c.after.timeBase - 1]);
    EXPECT_EQ(Scope.DividerA, Dividers[c.after.a - 1]);
    EXPECT_EQ(Scope.DividerB, Dividers[c.after.b - 1]);
    EXPECT_EQ(form->Label6()->text(), c.timeBaseRead ? QString::number(Scope.TimeBase) : unread);
    EXPECT_EQ(form->Label9()->text(), c.dividersRead ? QString::number(Scope.DividerA) : unread);
    EXPECT_EQ(form->Label10()->text(), c.dividersRead ? QString::number(Scope.DividerB) : unread);
    EXPECT_EQ(Scope.SyncOn, c.syncToggled);
    EXPECT_EQ(form->SpeedButton2()->text(), c.syncToggled ? QStringLiteral("Вкл") : QStringLiteral("Выкл"));
    EXPECT_EQ(Scope.OffsetA, c.offsetsZeroed ? 0 : 40);
    EXPECT_EQ(form->TrackBar3()->value(), c.offsetsZeroed ? 0 : 40);
    EXPECT_EQ(Scope.OffsetB, c.offsetsZeroed ? 0 : -30);
    EXPECT_EQ(form->TrackBar5()->value(), c.offsetsZeroed ? 0 : -30);
    EXPECT_EQ(Scope.OffsetX, c.offsetX);
    EXPECT_EQ(form->TrackBar1()->value(), c.offsetX);
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMapTest, ::testing::ValuesIn(KeyCases),
                         [](const ::testing::TestParamInfo<KeyCase> &info) {
                             return std::string(info.param.name);
                         });

class KeyPreviewTest : public FormTest {};

// The window's handlers do not consume a key: the focused control still gets it.
TEST_F(KeyPreviewTest, FocusedControlStillGetsTheKey)
{
    focus(form->Edit2());
    QTest::keyClicks(form->Edit2(), QStringLiteral("s0"));
    EXPECT_EQ(form->Edit2()->text(), QStringLiteral("s0"));

    form->ComboBox4()->setCurrentIndex(1);
    focus(form->ComboBox4());
    QTest::keyClick(form->ComboBox4(), Qt::Key_Down);
    EXPECT_EQ(form->ComboBox4()->currentText(), QStringLiteral("48000"));
    EXPECT_EQ(Scope.DividerA, 1000) << "Down also lowered the sensitivities";
    QTest::keyClicks(form->ComboBox4(), QStringLiteral("0"));
    EXPECT_TRUE(form->ComboBox4()->currentText().endsWith(QLatin1Char('0')));
}

// A key that its control leaves unused climbs to the control's parents (the check box ignores
// letters and digits); the window still acts on it once.
TEST_F(KeyPreviewTest, EachKeyActsOnce)
{
    focus(form->CheckBox1());
    QTest::sendKeyEvent(QTest::Click, form->CheckBox1(), Qt::Key_S, QStringLiteral("s"), Qt::NoModifier);
    EXPECT_TRUE(Scope.SyncOn) << "toggled more than once";
    QTest::sendKeyEvent(QTest::Click, form->CheckBox1(), Qt::Key_S, QStringLiteral("s"), Qt::NoModifier);
    EXPECT_FALSE(Scope.SyncOn);
}

// With no control focused the window itself gets the keys, and acts on them.
TEST_F(KeyPreviewTest, WindowWithoutFocusedControlActs)
{
    focus(form.get());
    QTest::keyClick(form.get(), Qt::Key_Right);
    EXPECT_EQ(form->UpDown1()->position(), 2);
    EXPECT_EQ(Scope.TimeBase, 200);
}

TEST_F(KeyPreviewTest, EscReturnsToLiveUnlessAnEntryHasTheFocus)
{
    const auto showArchiveView = [this] {
        form->Image1()->hide();
        form->Image3()->show();
        form->Label1()->show();
        form->setWindowTitle(QStringLiteral("Файл 1.gif"));
    };
    const auto isLive = [this] {
        return form->Image1()->isVisibleTo(form.get()) && !form->Image3()->isVisibleTo(form.get()) &&
               !form->Label1()->isVisibleTo(form.get()) &&
               form->windowTitle() == QStringLiteral("Осциллограф");
    };

    showArchiveView();
    focus(form->Edit2());
    QTest::keyClick(form->Edit2(), Qt::Key_Escape);
    EXPECT_FALSE(isLive());

    focus(form->CheckBox1());
    QTest::keyClick(form->CheckBox1(), Qt::Key_Escape);
    EXPECT_TRUE(isLive());

    showArchiveView();
    form->SpeedButton8()->click();
    EXPECT_TRUE(isLive());
}

// Records the pages handed to the desktop's viewer instead of opening them.
class ViewerRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
};

class HelpTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        m_startFolder = QDir::currentPath();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
        ASSERT_TRUE(home.isValid());
        Scope.HomeDir = home.path();
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDir::setCurrent(m_startFolder);
        FormTest::TearDown();
    }
    void makeHelpFolder() { ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("help"))); }

    QTemporaryDir home;
    ViewerRecorder viewer;

private:
    QString m_startFolder;
};

TEST_F(HelpTest, F1InTheCalibrationEntryWithoutHelpFolderShowsOneErrorBox)
{
    form->SpeedButton4()->click();
    focus(form->Edit1());
    const QString before = QDir::currentPath();

    const BoxesSeen boxes = answerBoxes([&] { QTest::keyClick(form->Edit1(), Qt::Key_F1); });

    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.title, QStringLiteral("Осциллограф"));
    EXPECT_EQ(boxes.text, QStringLiteral("File not found."));
    EXPECT_EQ(boxes.icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.buttons, 1);
    EXPECT_TRUE(viewer.opened.isEmpty()) << "a viewer was started";
    EXPECT_EQ(QDir::currentPath(), before);
    // The program goes on: the entry is still there and keeps the window's focus.
    EXPECT_TRUE(form->Edit1()->isVisible());
    EXPECT_EQ(form->focusWidget(), form->Edit1());
}

TEST_F(HelpTest, HelpOpensThePageAndLeavesTheHelpFolderCurrent)
{
    makeHelpFolder();
    const QString help = QDir(home.path()).canonicalPath() + QStringLiteral("/help");
    const QUrl page = QUrl::fromLocalFile(help + QStringLiteral("/osc.htm"));

    struct Way {
        const char *name;
        std::function<void()> ask;
    };
    const Way ways[] = {
        {"F1 in Edit2",
         [&] {
             focus(form->Edit2());
             QTest::keyClick(form->Edit2(), Qt::Key_F1);
         }},
        {"Shift+F1",
         [&] {
             focus(form->CheckBox1());
             QTest::keyClick(form->CheckBox1(), Qt::Key_F1, Qt::ShiftModifier);
         }},
        {"SpeedButton7", [&] { form->SpeedButton7()->click(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        viewer.opened.clear();
        QDir::setCurrent(QDir::tempPath());
        const BoxesSeen boxes = answerBoxes(way.ask);
        EXPECT_EQ(boxes.count, 0);
        EXPECT_EQ(viewer.opened, QList<QUrl>{page});
        EXPECT_EQ(QDir::current().canonicalPath(), help);
    }
}

TEST_F(HelpTest, HelpButtonWithoutHelpFolderShowsTheBox)
{
    const BoxesSeen boxes = answerBoxes([&] { form->SpeedButton7()->click(); });
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text, QStringLiteral("File not found."));
    EXPECT_TRUE(viewer.opened.isEmpty());
}

} // namespace

#include "keys_test.moc"
