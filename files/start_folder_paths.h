#pragma once
// The start folder: the folder the window is started in, which holds the settings file osc.dat,
// the archive folder "data" with its counter num.txt, the help page help/osc.htm and the logo
// kv.gif. Every path the window takes from the start folder is named here, and each operation is
// given its path: the program never changes its working folder.

#include <QString>

class StartFolder {
public:
    // The start folder `path`, kept whole however long. Converts like a path: an operation that
    // takes a StartFolder takes the folder's path too.
    StartFolder(QString path = QString()) : m_path(std::move(path)) {}
    // The process's working folder, the start folder of a program started there (empty when the
    // system cannot tell it, as when that folder has been removed).
    static StartFolder current();

    const QString &path() const { return m_path; }
    QString settingsFile() const;
    QString archiveFolder() const;
    QString archiveCounter() const;
    QString helpFolder() const;
    // The help page in the help folder as the system names that folder once its links are
    // followed (the path a viewer is given); empty when the help folder cannot be found.
    QString helpPage() const;
    QString logo() const;

private:
    QString m_path;
};

// Raises the file error (file_io.h) that making `folder` the working folder would meet, and
// changes nothing: a folder that is missing ("File not found", or "Invalid filename" when a folder
// on the way to it is missing), something other than a folder ("Invalid filename") or one that may
// not be entered ("File access denied").
void requireFolder(const QString &folder);
