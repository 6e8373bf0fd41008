// Our own reader of the MPEG audio frame header and the tags encoders put in the first
// frame (Xing/Info with the LAME extension, VBRI): what the bit-rate and encoder texts of
// an MPEG song are made from.
#pragma once

#include <QByteArray>
#include <QString>

struct MpegInfo {
    bool Valid = false;  // a frame header was found and confirmed by the frame after it
    bool Vbr = false;    // a Xing or VBRI tag says the bit rate varies
    int BitrateKbps = 0; // the header's bit rate, or the average of a VBR stream
    int Version = 0;     // 1, 2 or 25 (MPEG 2.5)
    int Layer = 0;       // 1, 2 or 3
    int SampleRate = 0;
    QString Encoder; // "LAME3.100", "Lavc59.37", "Xing", "FhG", or empty when unknown
};

// Reads the first frame after any ID3v2 tag. A file that cannot be opened or holds no
// frame header gives an info that is not Valid.
MpegInfo ReadMpegInfo(const QString& fileName);

// The same over bytes already in memory (the start of a file); fileSize is the whole
// file's size, used for a VBR average when the Xing tag has no byte count.
MpegInfo ParseMpegInfo(const QByteArray& head, qint64 fileSize);

// "VBR 192" / "CBR 128" for a valid info, otherwise invalidText.
QString MpegBitrateText(const MpegInfo& info, const QString& invalidText);
