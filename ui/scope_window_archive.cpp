// The archive commands of the window: store the live screen, show a stored picture in its place.

#include "archive.h"
#include "error_box.h"
#include "file_io.h"
#include "scope_state.h"
#include "scope_window.h"
#include "widgets/screen_view.h"
#include "widgets/text_label.h"

#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>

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

} // namespace

void ScopeWindow::storeScreen()
{
    // The live screen, also while a stored picture is shown over it.
    storeInArchive(m_scope.homeDir, m_screen.image());
}

QFileDialog *ScopeWindow::openPictureDialog()
{
    if (!m_openDialog) {
        // The toolkit's own dialog: it keeps the window's events (and so the frames) flowing while
        // it is open, and a typed name need not exist.
        m_openDialog = new QFileDialog(this);
        m_openDialog->setObjectName(QStringLiteral("openPictureDialog"));
        m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
        m_openDialog->setFileMode(QFileDialog::AnyFile);
        m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_openDialog->setNameFilters(pictureFilters());
    }
    return m_openDialog;
}

void ScopeWindow::openFromArchive()
{
    const QString dataDir = m_scope.homeDir + QStringLiteral("/data");
    changeDirectory(dataDir);
    QFileDialog *dialog = openPictureDialog();
    dialog->setDirectory(dataDir);
    dialog->selectNameFilter(dialog->nameFilters().constFirst());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    // The whole path is kept: a deep folder is no reason to refuse a picture.
    const QString fileName = dialog->selectedFiles().constFirst();
    if (!canOpenForReading(fileName)) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                        QStringLiteral("Нет файла ") + fileName, QMessageBox::Ok);
        fitBoxToTitle(box);
        box.exec();
        return;
    }
    QImageReader reader(fileName);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw ScopeError(reader.errorString());
    m_archivePicture->setPixmap(QPixmap::fromImage(picture));
    m_liveScreen->hide();
    m_archivePicture->show();
    m_archiveBanner->show();
    m_archiveBanner->raise();
    setWindowTitle(QStringLiteral("Файл ") + fileName);
    changeDirectory(m_scope.homeDir);
}

void ScopeWindow::returnToLive()
{
    m_liveScreen->show();
    m_archivePicture->hide();
    m_archiveBanner->hide();
    setWindowTitle(ApplicationTitle);
}
