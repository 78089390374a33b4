/*
 * Converts between Windows-1251 bytes and text one unit at a time, so both sides have the same
 * length.
 */
#include "cp1251.h"

QString decodeCp1251(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(cp1251ToUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

QByteArray encodeCp1251(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(unicodeToCp1251(text[i].unicode()).value_or('?'));
    return bytes;
}
