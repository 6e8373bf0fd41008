// A folder of tagged four-minute MP3 files for the tag and import benchmarks: one encoded
// stream, each file with an ID3v2.3 tag of its own (names, track, year, genre, tempo, cue
// data with an identity, a comment) in front of it.
#pragma once

#include "AudioFixtures.h"
#include "BenchSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

inline QByteArray BenchTagBytes(SyllableNames& names, int i) {
    TagLib::ID3v2::Tag tag;
    auto text = [&tag](const char* id, const QString& value) {
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::Latin1);
        frame->setText(TagLib::String(value.toStdWString()));
        tag.addFrame(frame);
    };
    text("TIT2", names.Word(2) + QLatin1Char(' ') + names.Word(3));
    text("TPE1", names.Word(2) + QLatin1Char(' ') + names.Word(2));
    text("TALB", names.Word(3));
    text("TRCK", QString::number(i % 20 + 1));
    text("TDRC", QString::number(1960 + i % 60));
    text("TCON", names.Genre());
    text("TBPM", QString::number(90 + i % 60));
    text("TCOM", QStringLiteral("MXRDATA,%1,%2,1,-1,-1,-1,{%3-0000-0000-0000-000000000000}")
                     .arg(i * 10)
                     .arg(200000 + i)
                     .arg(i, 8, 10, QLatin1Char('0')));
    auto* comm = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
    comm->setLanguage("ENG");
    comm->setText(TagLib::String(names.Word(4).toStdWString()));
    tag.addFrame(comm);
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v3);
    return QByteArray(bytes.data(), int(bytes.size()));
}

// Makes count files of `seconds` under folder/songs; empty on failure (with a message).
inline std::vector<QString> MakeTaggedMp3Files(const QString& folder, int count, double seconds) {
    QString error;
    const QString audioPath = folder + QStringLiteral("/audio.mp3");
    if (!AudioFixtures::encode(AudioFixtures::programme(seconds), AudioFixtures::Encoding::Mp3,
                               audioPath, &error)) {
        std::fprintf(stderr, "cannot make the MP3 file: %s\n", qPrintable(error));
        return {};
    }
    QFile audioFile(audioPath);
    if (!audioFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray audio = audioFile.readAll();
    QDir().mkpath(folder + QStringLiteral("/songs"));
    SyllableNames names(13);
    std::vector<QString> files;
    for (int i = 0; i < count; ++i) {
        const QString path =
            folder + QStringLiteral("/songs/%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(BenchTagBytes(names, i)) < 0 ||
            out.write(audio) != audio.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return {};
        }
        files.push_back(path);
    }
    // Old enough for the import not to take them for files still being written.
    for (const QString& f : files) {
        QFile file(f);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                             QFileDevice::FileModificationTime);
    }
    return files;
}

// The start both benchmarks make: a temporary folder that also holds the logs, with the
// files in it.
struct TaggedMp3Folder {
    TaggedMp3Folder(int count, double seconds) {
        if (!folder.isValid())
            return;
        qputenv("MIXORA_HOME", QFile::encodeName(folder.path()));
        files = MakeTaggedMp3Files(folder.path(), count, seconds);
    }
    QTemporaryDir folder;
    std::vector<QString> files;
};

// Times a and b (each a whole pass over `files` files, in seconds) alternately `rounds` times,
// so both meet the same machine load, and prints each side's median rate and the median
// ratio of their times.
inline void PrintPairedRates(const char* title, int files, int rounds, const char* a,
                             const std::function<double()>& timeA, const char* b,
                             const std::function<double()>& timeB, const char* ratioText) {
    std::vector<double> rateA, rateB, ratios;
    for (int i = 0; i < rounds; ++i) {
        const double sa = timeA();
        const double sb = timeB();
        rateA.push_back(files / sa);
        rateB.push_back(files / sb);
        ratios.push_back(sa / sb);
    }
    std::printf("\n%s\n", title);
    std::printf("%-8s %9.0f files/s\n%-8s %9.0f files/s\nratio    %9.2fx (%s)\n", a, Median(rateA),
                b, Median(rateB), Median(ratios), ratioText);
}
