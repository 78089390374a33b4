/*
 * Prints Qt strings, byte arrays and lists through global overloads that GoogleTest finds by
 * argument-dependent lookup.
 */
#pragma once
// Readable failure messages for Qt's text types in GoogleTest.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Bytes other than letters, digits, `~` and the listed characters print as %XX, so a newline shows
// as %0A.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toPercentEncoding(" $'+-.,_").toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}
