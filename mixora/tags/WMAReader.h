// The attributes of Windows Media audio files the system reads and writes, through
// TagLib's ASF support. Attribute names are compared without regard to case.
#pragma once

#include "TagUpdate.h"

#include <QString>

struct WmaAttributes {
    bool Loaded = false; // false: the file could not be read as a Windows Media file
    QString AlbumTitle;  // "WM/AlbumTitle"
    QString TrackNumber; // "WM/TrackNumber"
    QString Title;       // "Title"
    QString Author;      // "Author"
    QString Year;        // "WM/Year"
    QString Genre;       // "WM/Genre"
    QString Description; // "Description"
    QString Bpm;         // "MM/BPM"
    QString CueData;     // "MXRDATA"
    QString EncodedBy;   // "WM/EncodedBy"
    bool IsVbr = false;  // "IsVBR"
    qint64 Bitrate = 0;  // "Bitrate", bits per second
    qint64 FileSize = 0; // "FileSize"
};

// Reads the attributes; every text cut at its first NUL. A missing file writes "The file
// %s does'nt exists!", one that cannot be read "Could Not Load Tags!" to the error log.
WmaAttributes ReadWmaAttributes(const QString& fileName);

// "VBR 192" / "CBR 128" from the attributes (the bit rate in kbit/s).
QString WmaBitrateText(const WmaAttributes& attributes);

// Writes the fields of update into the Windows Media file at path (the caller has made a
// safe copy of it): an attribute with a new value is changed or added as a string of the
// file as a whole, one set to an empty value is deleted. Failures write "Could not save
// Tags!" to the error log.
bool WriteWmaAttributes(const QString& path, const TagUpdate& update);
