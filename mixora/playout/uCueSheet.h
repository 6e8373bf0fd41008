// The track list of a rendered mix as a CUE sheet beside its WAV file: PERFORMER, TITLE and
// INDEX 01 mm:ss:ff (75 frames a second) for each song at the moment it became audible.
// The sheet is brought up to date in place after each song, in room reserved when it was
// made, so that a disk that fills up during the render still leaves a whole sheet.
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

class CueSheet {
public:
    struct Track {
        int64_t frame = 0; // output frame of the WAV file
        QString performer;
        QString title;
    };

    // path: the sheet; wavFile: the WAV file it describes (named without its folder); title:
    // the sheet's own title; sampleRate: the WAV file's rate.
    CueSheet(const QString& path, const QString& wavFile, const QString& title, int sampleRate);

    // Creates (or empties) the file and reserves room for it; false with error() set.
    bool open();
    void addTrack(int64_t frame, const QString& performer, const QString& title);
    // Rewrites the file with the tracks so far; with a length (frames), only the tracks that
    // start before it. False with error() set.
    bool write(int64_t lengthFrames = -1);
    void close();

    const std::vector<Track>& tracks() const { return m_tracks; }
    QString error() const { return m_error; }
    QString path() const { return m_file.fileName(); }

    // The sheet's text for these tracks.
    QByteArray text(int64_t lengthFrames = -1) const;
    // A frame as "mm:ss:ff", rounded to the nearest of the 75 frames a second; minutes go on
    // past 99.
    static QString indexText(int64_t frame, int sampleRate);
    // A text as a quoted CUE value: double quotes become single ones, line breaks blanks.
    static QString quoted(const QString& text);

private:
    QFile m_file;
    QString m_wavFile;
    QString m_title;
    int m_rate;
    std::vector<Track> m_tracks;
    QString m_error;
};
