// The archive commands of the window: store the live screen, show a stored picture in its place.

#include "application_identity.h"
#include "archive.h"
#include "error_box.h"
#include "keyboard_return.h"
#include "picture_file.h"
#include "scope_window.h"
#include "screen_panel.h"
#include "snapshot_sound.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMessageBox>

namespace {

// Every picture type the loader reads here, all of them together first.
QStringList pictureFilters()
{
    QStringList patterns;
    QStringList filters;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        patterns << pattern;
        filters << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(format).toUpper(), pattern);
    }
    filters.prepend(QStringLiteral("Все рисунки (%1)").arg(patterns.join(u' ')));
    return filters;
}

// The toolkit's own dialog: it keeps the window's events (and so the frames) flowing while it is
// open, and a typed name need not exist. Every picture type is offered, all of them together
// first and chosen.
void configureOpenPictureDialog(QFileDialog &dialog)
{
    dialog.setObjectName(QStringLiteral("openPictureDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(pictureFilters());
    dialog.selectNameFilter(dialog.nameFilters().constFirst());
}

// The folder an open-picture dialog starts in, chosen as the toolkit chooses it with the archive
// folder in place of the working folder: the folder the last dialog was left in (`lastLeftIn`), or
// that folder's parent when it is gone, else the archive folder as the system names it once its
// links are followed. The dialog then shows the archive folder, and its Back button leads where it
// always led.
QString openDialogStartFolder(const QString &lastLeftIn, const QString &archiveFolder)
{
    if (!lastLeftIn.isEmpty()) {
        const QFileInfo left(lastLeftIn);
        if (left.isDir())
            return QDir::cleanPath(left.absoluteFilePath());
        const QFileInfo parent(left.absolutePath());
        if (parent.isDir())
            return parent.absoluteFilePath();
    }
    return QFileInfo(archiveFolder).canonicalFilePath();
}

// The application's wait cursor while the archive writes a picture.
class WaitCursor final : public BusyIndicator {
public:
    void begin() override { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    void end() override { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

void ScopeWindow::storeScreen()
{
    // The live screen, also while a stored picture is shown over it, and the fill it was drawn
    // from (none before the first frame: the screen shows no fill then).
    WaitCursor waitCursor;
    const std::optional<SnapshotSound> sound = m_cycle.lastFrameSound();
    storeInArchive(m_startFolder, m_screen.image(), waitCursor, sound ? &*sound : nullptr);
}

void ScopeWindow::openFromArchive()
{
    const QString dataDir = m_startFolder.archiveFolder();
    requireFolder(dataDir);
    QString fileName;
    {
        // The keyboard goes back to the window, to the control that had it, as soon as the dialog
        // closes; the dialog goes with its name field's completer, so that no popup of it can
        // stay over the window. The dialog gives a typed name as a whole path in its folder.
        const KeyboardReturn keyboard(this);
        QFileDialog dialog(this, QString(), openDialogStartFolder(m_openDialogLeftIn, dataDir));
        configureOpenPictureDialog(dialog);
        dialog.setDirectory(dataDir);
        const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        m_openDialogLeftIn = dialog.directory().absolutePath();
        if (!chosen)
            return;
        // The whole path is kept: a deep folder is no reason to refuse a picture.
        fileName = dialog.selectedFiles().constFirst();
    }
    if (!canOpenForReading(fileName)) {
        const KeyboardReturn keyboard(this);
        QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                        QStringLiteral("Нет файла ") + fileName, QMessageBox::Ok);
        fitBoxToTitle(box);
        box.exec();
        return;
    }
    m_screenPanel->showArchivePicture(readPicture(fileName));
    setWindowTitle(QStringLiteral("Файл ") + fileName);
}

void ScopeWindow::returnToLive()
{
    m_screenPanel->showLiveScreen();
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
}
