#pragma once
// A temporary start folder for a test: the folder "home" in a temporary folder of its own, with
// room beside it for what a test keeps elsewhere. It is never made the working folder, since the
// program never changes its working folder either: the working folder the test began in is kept,
// so that a test can check that nothing changed it, and is made current again when the object
// ends, should a test have changed it on purpose.

#include "start_folder_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <initializer_list>

class TemporaryStartFolder {
public:
    TemporaryStartFolder()
        : m_workingFolder(QDir::currentPath()), m_folder(m_root.filePath(QStringLiteral("home")))
    {
        m_valid = m_root.isValid() && QDir().mkpath(m_folder.path());
    }
    ~TemporaryStartFolder() { QDir::setCurrent(m_workingFolder); }
    TemporaryStartFolder(const TemporaryStartFolder &) = delete;
    TemporaryStartFolder &operator=(const TemporaryStartFolder &) = delete;

    bool isValid() const { return m_valid; }
    const StartFolder &folder() const { return m_folder; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return QDir(path()).filePath(name); }
    // The path of `name` beside the start folder, in the same temporary folder.
    QString beside(const QString &name) const { return m_root.filePath(name); }
    // The working folder the test began in.
    const QString &workingFolder() const { return m_workingFolder; }

    // A file `name` in the start folder that holds `bytes`.
    bool write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(filePath(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    // The shipped start folder (assets/) copied in, as a first start finds it; a file of the same
    // name there is replaced.
    bool copyAssets() const { return copyTree(QStringLiteral(OSC_SOURCE_DIR "/assets"), path()); }
    // The shipped files and folders `names` linked into the start folder.
    bool linkAssets(std::initializer_list<const char *> names) const
    {
        bool linked = true;
        for (const char *name : names)
            linked = QFile::link(QStringLiteral(OSC_SOURCE_DIR "/assets/") + QLatin1String(name),
                                 filePath(QLatin1String(name))) &&
                     linked;
        return linked;
    }

private:
    static bool copyTree(const QString &from, const QString &to)
    {
        bool copied = QDir().mkpath(to);
        for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
            const QString target = QDir(to).filePath(entry.fileName());
            if (entry.isDir()) {
                copied = copyTree(entry.filePath(), target) && copied;
            } else {
                QFile::remove(target);
                copied = QFile::copy(entry.filePath(), target) && copied;
            }
        }
        return copied;
    }

    QTemporaryDir m_root;
    QString m_workingFolder;
    StartFolder m_folder;
    bool m_valid = false;
};
