// Start-up and shut-down of the window: FormCreate brings the oscillograph from its zero state to a
// running instrument, FormClose saves the settings and stops the sound card.

#include "error_box.h"
#include "form.h"
#include "scales.h"
#include "scard.h"
#include "screen_view.h"
#include "settings.h"
#include "text_label.h"
#include "updown.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// The window's controls as the settings file reads and writes them.
class FormSettings : public SettingsControls {
public:
    explicit FormSettings(TForm2 &form) : m_form(form) {}

    void setUpDown1Position(int position) override { m_form.UpDown1()->setPosition(position); }
    void setUpDown2Position(int position) override { m_form.UpDown2()->setPosition(position); }
    void setUpDown3Position(int position) override { m_form.UpDown3()->setPosition(position); }
    void ApplyTimeBase() override { m_form.ApplyTimeBase(); }
    QString label6Caption() const override { return m_form.Label6()->text(); }
    QString label9Caption() const override { return m_form.Label9()->text(); }
    void setLabel9Caption(const QString &text) override { m_form.Label9()->setText(text); }
    QString label10Caption() const override { return m_form.Label10()->text(); }
    void setLabel10Caption(const QString &text) override { m_form.Label10()->setText(text); }
    int trackBar3Position() const override { return m_form.TrackBar3()->value(); }
    void setTrackBar3Position(int position) override { m_form.TrackBar3()->setValue(position); }
    int trackBar5Position() const override { return m_form.TrackBar5()->value(); }
    void setTrackBar5Position(int position) override { m_form.TrackBar5()->setValue(position); }
    void setSpeedButton2(const QString &caption, const QString &hint) override
    {
        m_form.SpeedButton2()->setText(caption);
        m_form.SpeedButton2()->setToolTip(hint);
    }
    void setComboBox4Text(const QString &text) override { m_form.setSampleRateText(text); }
    void setEdit2Text(const QString &text) override { m_form.Edit2()->setText(text); }

private:
    TForm2 &m_form;
};

SettingsControls &TForm2::settingsControls()
{
    if (!m_settingsControls)
        m_settingsControls = std::make_unique<FormSettings>(*this);
    return *m_settingsControls;
}

void TForm2::FormCreate()
{
    // The start folder is kept whole, however long its path.
    Scope.HomeDir = QDir::currentPath();
    ReadSettings(Scope, settingsControls());

    Scope.Continuous = true;
    m_speedButton11->setText(QStringLiteral("Непрер"));
    m_speedButton11->setToolTip(QStringLiteral("Перейти на ждущую"));

    Scope.SweepStart = 1000;
    Scope.OffsetX = 0;
    m_trackBar1->setValue(0);

    StartCapture();

    m_screen.setFontColor(clLime);
    m_screen.setFontPointSize(12);

    loadLogo();

    m_image3->setGeometry(m_image1->geometry());
    m_image3->hide();
    m_checkBox1->setChecked(true);
    Scope.ColorA = clLime;
    Scope.ColorB = clRed;
}

void TForm2::loadLogo()
{
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("kv.gif"));
    // A folder of that name opens on this system but is no picture: it is reported like a file
    // that cannot be opened.
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    int error = file ? 0 : errno;
    if (file) {
        struct stat info {};
        if (::fstat(::fileno(file), &info) == 0 && S_ISDIR(info.st_mode))
            error = EISDIR;
        std::fclose(file);
    }
    if (error != 0) {
        throw ScopeError(
            QStringLiteral("Cannot open file \"%1\". %2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
    }
    QImageReader reader(path, "gif");
    const QImage logo = reader.read();
    if (logo.isNull())
        throw ScopeError(reader.errorString());
    // Shown at its own size in the middle of its box, never scaled.
    m_image2->setPixmap(QPixmap::fromImage(logo));
}

void TForm2::FormClose()
{
    // The window closes and the program ends even when the settings cannot be written (a
    // read-only file, a start folder that is gone): the failure is reported once, and the sound
    // card is stopped and closed all the same, since nothing else will close it.
    reportErrors([this] { WriteSettings(Scope, settingsControls()); });
    ResetCapture();
    CloseCapture();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}
