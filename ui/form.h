#pragma once
// The oscillograph's one window, Form2 of class TForm2: the screen, the channel and timebase
// controls, the sweep, trigger and settings column, and the archive buttons. The controls are laid
// out once, at 96 dots per inch, and never move; their names are the window's own and each has a
// public accessor of the same name.
//
// The class is split by concern: form_layout.cpp builds the controls, scales_ops.cpp holds the
// timebase and sensitivity operations, commands.cpp the command handlers, the key maps, the
// synchronisation switch, help and calibration.

#include "screen.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QCloseEvent;
class QFileDialog;
class SettingsControls;
class SweepView;
class QComboBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class ScreenView;
class TextLabel;
class UpDown;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    // The screen that the display draws on; Image1 shows it.
    Screen &screen() { return m_screen; }
    // Call when a frame has been drawn on screen(): Image1 repaints from it.
    void frameDrawn();

    // Start-up: records the start folder, reads the settings, starts capture, prepares the screen
    // and loads the logo. A raised error ends it at the failing step, leaving the layout's values
    // wherever a later step would have set something.
    void FormCreate();
    // Shut-down: writes the settings into the start folder, then stops and closes the sound card.
    void FormClose();

    // The acquisition cycle's handlers (the sweep and Start buttons, the sample-rate box, the
    // refresh entry) and StartCapture, run by start-up and by a sample-rate change.
    void StartCapture();
    void MMOutOpen();
    void SpeedButton1Click();
    void SpeedButton11Click();
    void ComboBox4Change();
    // A character typed into Edit2; setting `key` to 0 keeps it from the entry.
    void Edit2KeyPress(char16_t &key);

    // Timebase and sensitivity (the spinners, Scope and their labels).
    void ReadTimeBaseStep();
    void ApplyTimeBase();
    void ReadDividerA();
    void ReadDividerB();

    // Commands.
    void ToggleSync();
    // SpeedButton2's caption and hint for the current SyncOn: the caption shows the state, the hint
    // offers the opposite.
    void showSyncState();
    void ShowHelp();
    void SaveToArchive();
    void OpenFromArchive();
    void ReturnToLive();

    // Key preview: the window's handlers see every key of a control of the window before the
    // control does, and leave it to the control afterwards. `key` is a Qt::Key; the modifiers are
    // passed but not read. `key` of FormKeyPress is the typed character.
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormKeyPress(char16_t key);

    // Control handlers, bound in the constructor.
    void TrackBar3Change();
    void TrackBar5Change();
    void TrackBar1Change();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void UpDown1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    void UpDown2MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    void UpDown3MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    // A character typed into Edit1; setting `key` to 0 keeps it from the field.
    void Edit1KeyPress(char16_t &key);

    // The controls.
    QFrame *Panel1() const { return m_panel1; }
    QFrame *Panel2() const { return m_panel2; }
    QFrame *Panel3() const { return m_panel3; }
    ScreenView *Image1() const { return m_image1; }
    QLabel *Image2() const { return m_image2; }
    QLabel *Image3() const { return m_image3; }
    TextLabel *Label1() const { return m_label1; }
    TextLabel *Label2() const { return m_label2; }
    TextLabel *Label3() const { return m_label3; }
    TextLabel *Label4() const { return m_label4; }
    TextLabel *Label5() const { return m_label5; }
    TextLabel *Label6() const { return m_label6; }
    TextLabel *Label7() const { return m_label7; }
    TextLabel *Label8() const { return m_label8; }
    TextLabel *Label9() const { return m_label9; }
    TextLabel *Label10() const { return m_label10; }
    TextLabel *Label11() const { return m_label11; }
    TextLabel *Label12() const { return m_label12; }
    TextLabel *Label14() const { return m_label14; }
    TextLabel *Label15() const { return m_label15; }
    QGroupBox *GroupBox1() const { return m_groupBox1; }
    QGroupBox *GroupBox2() const { return m_groupBox2; }
    QGroupBox *GroupBox3() const { return m_groupBox3; }
    QGroupBox *GroupBox4() const { return m_groupBox4; }
    QGroupBox *GroupBox5() const { return m_groupBox5; }
    QGroupBox *GroupBox6() const { return m_groupBox6; }
    QToolButton *SpeedButton1() const { return m_speedButton1; }
    QToolButton *SpeedButton2() const { return m_speedButton2; }
    QToolButton *SpeedButton3() const { return m_speedButton3; }
    QToolButton *SpeedButton4() const { return m_speedButton4; }
    QToolButton *SpeedButton5() const { return m_speedButton5; }
    QToolButton *SpeedButton6() const { return m_speedButton6; }
    QToolButton *SpeedButton7() const { return m_speedButton7; }
    QToolButton *SpeedButton8() const { return m_speedButton8; }
    QToolButton *SpeedButton9() const { return m_speedButton9; }
    QToolButton *SpeedButton10() const { return m_speedButton10; }
    QToolButton *SpeedButton11() const { return m_speedButton11; }
    UpDown *UpDown1() const { return m_upDown1; }
    UpDown *UpDown2() const { return m_upDown2; }
    UpDown *UpDown3() const { return m_upDown3; }
    QSlider *TrackBar1() const { return m_trackBar1; }
    QSlider *TrackBar3() const { return m_trackBar3; }
    QSlider *TrackBar5() const { return m_trackBar5; }
    QCheckBox *CheckBox1() const { return m_checkBox1; }
    QComboBox *ComboBox4() const { return m_comboBox4; }
    QLineEdit *Edit1() const { return m_edit1; }
    QLineEdit *Edit2() const { return m_edit2; }
    // The open-picture dialog of the archive, made when first used.
    QFileDialog *OPD();
    // ComboBox4's text, set without running its change handler.
    void setSampleRateText(const QString &text);

protected:
    // The buffer-full notification: the finished fill goes into CaptureBuffer, then MMOutOpen.
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The controls' own key handlers (Edit1KeyPress), run after the window's key preview.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class KeyPreview;

    // form_layout.cpp
    void buildScreenPanel();
    void buildControlPanel();
    void buildRightColumn();
    void setTabOrders();
    // acquisition_view.cpp
    SweepView &sweepView();
    // startup.cpp
    SettingsControls &settingsControls();
    void loadLogo();
    // commands.cpp
    void connectHandlers();
    void previewKey(QKeyEvent *event);
    bool entryHasFocus() const;
    void zeroOffsetA();
    void zeroOffsetB();

    Screen m_screen{413, 300};

    QFrame *m_panel1 = nullptr;
    QFrame *m_panel2 = nullptr;
    QFrame *m_panel3 = nullptr;
    ScreenView *m_image1 = nullptr;
    QLabel *m_image2 = nullptr;
    QLabel *m_image3 = nullptr;
    TextLabel *m_label1 = nullptr;
    TextLabel *m_label2 = nullptr;
    TextLabel *m_label3 = nullptr;
    TextLabel *m_label4 = nullptr;
    TextLabel *m_label5 = nullptr;
    TextLabel *m_label6 = nullptr;
    TextLabel *m_label7 = nullptr;
    TextLabel *m_label8 = nullptr;
    TextLabel *m_label9 = nullptr;
    TextLabel *m_label10 = nullptr;
    TextLabel *m_label11 = nullptr;
    TextLabel *m_label12 = nullptr;
    TextLabel *m_label14 = nullptr;
    TextLabel *m_label15 = nullptr;
    QGroupBox *m_groupBox1 = nullptr;
    QGroupBox *m_groupBox2 = nullptr;
    QGroupBox *m_groupBox3 = nullptr;
    QGroupBox *m_groupBox4 = nullptr;
    QGroupBox *m_groupBox5 = nullptr;
    QGroupBox *m_groupBox6 = nullptr;
    QToolButton *m_speedButton1 = nullptr;
    QToolButton *m_speedButton2 = nullptr;
    QToolButton *m_speedButton3 = nullptr;
    QToolButton *m_speedButton4 = nullptr;
    QToolButton *m_speedButton5 = nullptr;
    QToolButton *m_speedButton6 = nullptr;
    QToolButton *m_speedButton7 = nullptr;
    QToolButton *m_speedButton8 = nullptr;
    QToolButton *m_speedButton9 = nullptr;
    QToolButton *m_speedButton10 = nullptr;
    QToolButton *m_speedButton11 = nullptr;
    UpDown *m_upDown1 = nullptr;
    UpDown *m_upDown2 = nullptr;
    UpDown *m_upDown3 = nullptr;
    QSlider *m_trackBar1 = nullptr;
    QSlider *m_trackBar3 = nullptr;
    QSlider *m_trackBar5 = nullptr;
    QCheckBox *m_checkBox1 = nullptr;
    QComboBox *m_comboBox4 = nullptr;
    QLineEdit *m_edit1 = nullptr;
    QLineEdit *m_edit2 = nullptr;

    QObject *m_keyPreview = nullptr;
    QFileDialog *m_openDialog = nullptr;
    std::unique_ptr<SettingsControls> m_settingsControls;
    std::unique_ptr<SweepView> m_sweepView;
};
