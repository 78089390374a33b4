#pragma once
// The oscillogram archive: the folder "data" in the start folder (start_folder_paths.h) holds the counter
// file num.txt (the number of the last stored picture, then CR LF) and the pictures, named by their number
// followed by ".gif". The folder and the counter must exist; nothing here creates them.

#include "start_folder_paths.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <string_view>

struct SnapshotSound;

// The number of the next picture from the counter file's first line: the line's first 16
// characters read leniently (the digits before the first that does not fit; 0 for none), plus 1,
// kept in 16 bits.
std::uint16_t nextArchiveNumber(std::string_view counterLine);

// Told while storeInArchive encodes and writes the picture, the part of storing that takes a
// while: begin() before, end() afterwards, also when it failed. The window shows its wait cursor.
class BusyIndicator {
public:
    virtual void begin() = 0;
    virtual void end() = 0;

protected:
    ~BusyIndicator() = default;
};

// Stores `screen` as the next numbered picture in the start folder's archive folder and returns
// the stored file's path. The counter is advanced and written before the picture. A picture
// already stored under a number is never replaced: a taken number is passed over to the next free
// one, and the counter records the number used. A picture is written whole under a hidden name in
// the archive folder and only then named, so a failed write leaves no partial picture behind (its
// number stays used). An archive folder that cannot be entered is refused as entering it was
// (requireFolder); nothing changes the working folder. Failures raise ScopeError with the file
// error's text.
//
// With `sound`, the fill the picture was drawn from is stored beside it as the sound file of the
// same number followed by ".wav" (snapshot_sound.h), written as the picture is and never over an
// existing file; a number is free only when neither file of it exists. When only the sound file
// cannot be written, the picture stays stored and the ScopeError says so: "17.gif is stored without
// its sound file 17.wav: " and the reason.
QString storeInArchive(const StartFolder &startFolder, const QImage &screen, BusyIndicator &busy,
                       const SnapshotSound *sound = nullptr);

// Whether `path` names a regular file that can be opened for reading (a folder, FIFO or device
// cannot); never waits.
bool canOpenForReading(const QString &path);
