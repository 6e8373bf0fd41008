// Song information in the song files' own tags: reading the fields and the private cue
// data, writing a record back, and the bit-rate and encoder texts of a file.
#pragma once

#include <QString>

class TRecordStruct;

// What ReadTags gives; each text empty when not found, except CueData, which is the
// default cue-data text then. The texts read from tags are cut at their first NUL and to
// the song table's column widths; line breaks in Comment have become ",".
struct TTagInfo {
    QString Album;
    QString Track;
    QString Encoder;
    QString Bitrate;
    QString CueData;
    QString Comment;
    QString Genre;
    QString Year;
    QString Title;
    QString BPM;
    QString Artist;
    // The file is missing or not a file of its kind (logged): no song to be made of it.
    bool Damaged = false;
};

// Reads a song file's tags, chosen by extension (case ignored): ".WMA" attributes, ".MPC"
// and ".APE" APEv2 items, ".OGG" Vorbis comments, ".M4A" and ".MP4" MP4 items, anything
// else ID3v2 with ID3v1 and the file name as fall-backs. A missing or unreadable file
// gives empty texts.
TTagInfo ReadTags(const QString& fileName);

// Writes record's fields into its file's tags when they differ from what the file holds.
// Fade points not set by hand are written as -1 (and set so in record). The flags say
// which differences count besides the track and the year; force writes even when nothing
// differs. True when the file was written. A write goes to a copy that replaces the file,
// so the song is never left half-written; ".WAV" files are never written.
bool WriteTags(TRecordStruct& record, bool force, bool album, bool comment, bool cueData,
               bool tempo, bool genre, bool title, bool artist);

// The bit-rate and encoder texts of a file, from its kind and its stream header.
QString GetBitrateText(const QString& fileName);
QString GetEncoderText(const QString& fileName);

// Fills an empty Bitrate or Encoder of record from its file.
void FillFileInfo(TRecordStruct& record);
