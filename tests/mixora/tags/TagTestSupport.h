// What the tag tests share: a short song of every container in a test folder, a hash of
// a file's decoded audio (to prove a tag write left the audio alone), the frames of an
// ID3v2 tag as bytes, and the logs' lines.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// "mp3", "mp2", "wav", "wma", "ogg", "mpc", "ape", "m4a".
QStringList AllContainers();

// A copy of a short song of that container (or "aac", raw ADTS) at folder/name (name without
// extension gets the container's). Empty on failure; the reason goes to the test's output.
QString MakeSong(const QString& container, const QString& folder, const QString& name);

// A SHA-256 over the file's decoded audio (the packet stream will not do: FFmpeg's APE
// reader counts an appended tag into the last packet); empty when FFmpeg cannot read it.
QString AudioHash(const QString& fileName);

struct RawFrame {
    QByteArray id;
    QByteArray data; // the frame's content after its 10-byte header
};
// The ID3v2 tag's version (3 or 4, 0 without a tag) and its frames, read byte by byte.
int RawId3v2(const QByteArray& file, QList<RawFrame>* frames);

QStringList ErrorLogLines();
QStringList ActionLogLines();
