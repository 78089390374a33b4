#pragma once
// Small helpers of the files tests: readable GoogleTest output for Qt's strings, and the count of
// the process's open file descriptors (to see that a failing operation closed its file).

#include "qt_printers.h"
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <ostream>

inline int openDescriptorCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}
