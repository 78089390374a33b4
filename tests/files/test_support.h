#pragma once
// Small helpers of the files tests: readable GoogleTest output for Qt's strings, the count of
// the process's open file descriptors (to see that a failing operation closed its file), and the
// text of the error an operation raises.

#include "errors.h"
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

// The message of the ScopeError `operation` raises; empty when it raises none.
template <typename Operation> QString errorOf(Operation &&operation)
{
    try {
        operation();
    } catch (const ScopeError &e) {
        return e.message();
    }
    return QString();
}
