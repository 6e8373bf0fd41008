// Reading song tags: ReadTags with its bit-rate and encoder texts over a folder of
// four-minute MP3 files, beside TagLib reading the same files on its own (tags and audio
// properties through FileRef). Prints files per second and the ratio at the end.
#include "AudioFixtures.h"
#include "BenchSupport.h"
#include "uMP3Tag_Mixora.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

using namespace AudioFixtures;

namespace {

constexpr int kFiles = 1000;
constexpr double kSeconds = 240.0;
std::vector<QString> files;

TagLib::String T(const QString& s) {
    return TagLib::String(s.toStdWString());
}

// An ID3v2.3 tag as the system writes one, different for every file.
QByteArray TagBytes(SyllableNames& names, int i) {
    TagLib::ID3v2::Tag tag;
    auto text = [&tag](const char* id, const QString& value) {
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::Latin1);
        frame->setText(T(value));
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
    comm->setText(T(names.Word(4)));
    tag.addFrame(comm);
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v3);
    return QByteArray(bytes.data(), int(bytes.size()));
}

int readTags() {
    int found = 0;
    for (const QString& f : files) {
        const TTagInfo t = ReadTags(f);
        found += !t.Title.isEmpty() && t.Bitrate == QLatin1String("CBR 128");
    }
    return found;
}

int readTagLib() {
    int found = 0;
    for (const QString& f : files) {
        TagLib::FileRef ref(QFile::encodeName(f).constData(), true,
                            TagLib::AudioProperties::Average);
        if (ref.isNull())
            continue;
        const TagLib::Tag* tag = ref.tag();
        found += !tag->title().isEmpty() && !tag->artist().isEmpty() && !tag->album().isEmpty() &&
                 !tag->genre().isEmpty() && tag->year() > 0 && tag->track() > 0 &&
                 !tag->comment().isEmpty() && ref.audioProperties()->bitrate() > 0;
    }
    return found;
}

void BM_ReadTags(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readTags());
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_TagLib(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readTagLib());
    state.SetItemsProcessed(state.iterations() * kFiles);
}

double seconds(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
}

// The two readers run alternately so that both see the same machine load.
void summary() {
    std::vector<double> ours, taglib, ratios;
    for (int i = 0; i < 7; ++i) {
        const double a = seconds([] { readTags(); });
        const double b = seconds([] { readTagLib(); });
        ours.push_back(kFiles / a);
        taglib.push_back(kFiles / b);
        ratios.push_back(a / b);
    }
    std::printf("\nSummary, %d MP3 files of %.0f s, warm: median of 7 paired runs\n", kFiles,
                kSeconds);
    std::printf("ReadTags %9.0f files/s\nTagLib   %9.0f files/s\nratio    %9.2fx (time of "
                "ReadTags over TagLib's)\n",
                Median(ours), Median(taglib), Median(ratios));
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // The logs go into the benchmark's own folder.
    qputenv("MIXORA_HOME", QFile::encodeName(folder.path()));

    QString error;
    const QString audioPath = folder.filePath(QStringLiteral("audio.mp3"));
    if (!encode(programme(kSeconds), Encoding::Mp3, audioPath, &error)) {
        std::fprintf(stderr, "cannot make the MP3 file: %s\n", qPrintable(error));
        return 1;
    }
    QFile audioFile(audioPath);
    if (!audioFile.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray audio = audioFile.readAll();
    audioFile.close();
    QDir().mkpath(folder.filePath(QStringLiteral("songs")));
    SyllableNames names(13);
    for (int i = 0; i < kFiles; ++i) {
        const QString path =
            folder.filePath(QStringLiteral("songs/%1.mp3").arg(i, 4, 10, QLatin1Char('0')));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(TagBytes(names, i)) < 0 ||
            out.write(audio) != audio.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        files.push_back(path);
    }
    if (readTags() != kFiles || readTagLib() != kFiles) {
        std::fprintf(stderr, "not every file was read in full (%d, %d)\n", readTags(),
                     readTagLib());
        return 1;
    }
    benchmark::RegisterBenchmark("readtags/mp3/ReadTags", BM_ReadTags)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("readtags/mp3/TagLib", BM_TagLib)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    if (!start.filtered)
        summary();
    benchmark::Shutdown();
    return 0;
}
