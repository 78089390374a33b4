#include "picture_file.h"

#include "errors.h"

#include <QFile>
#include <QImageReader>
#include <gif_lib.h>

namespace {

// The reader's own English wording. Its errorString() is not used: it is translated with the
// toolkit's dialogs.
QString readerErrorText(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("File not found");
    case QImageReader::DeviceError:
        return QStringLiteral("Invalid device");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("Unsupported image format");
    case QImageReader::InvalidDataError:
        return QStringLiteral("Unable to read image data");
    case QImageReader::UnknownError:
        break;
    }
    return QStringLiteral("Unknown error");
}

} // namespace

bool gifIsComplete(const QString &path)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif)
        return false;
    // Decodes every image and extension up to the trailer; a missing block is a read failure.
    const bool complete = DGifSlurp(gif) == GIF_OK;
    DGifCloseFile(gif, &error);
    return complete;
}

QImage readPicture(const QString &path, const QByteArray &format)
{
    QImageReader reader(path, format);
    // The toolkit's GIF decoder returns what it decoded before the data ran out without a word,
    // so a GIF is also read through to its end by the GIF library.
    const bool isGif = reader.format() == "gif";
    const QImage picture = reader.read();
    if (picture.isNull())
        throw ScopeError(readerErrorText(reader.error()));
    if (isGif && !gifIsComplete(path))
        throw ScopeError(readerErrorText(QImageReader::InvalidDataError));
    return picture;
}
