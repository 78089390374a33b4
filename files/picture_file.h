#pragma once
// Pictures read from files: the archive view's pictures and the logo. A picture is shown only when
// its whole file decodes; anything less raises a ScopeError whose text is the platform's English
// wording of the reader's error, whatever language the toolkit's own dialogs speak.

#include <QByteArray>
#include <QImage>
#include <QString>

// Reads the picture in `path`. The decoder is found from the file's content, or is the one of
// `format` ("gif", "bmp", ...) when that is given. Raises:
//   "File not found"             the file cannot be opened
//   "Unsupported image format"   no decoder takes it
//   "Unable to read image data"  it is damaged, or cut short so that part of it would be missing
QImage readPicture(const QString &path, const QByteArray &format = {});

// Whether the GIF file `path` holds every block that its images need, from the header to the
// trailer. A file cut short in its image data fails this although a tolerant decoder still
// returns its upper part.
bool gifIsComplete(const QString &path);
