// Decoding speed: every format decoded through the layer (packet index, exact
// length, conversion to stereo float) against the bare library doing the plain
// decode of the same file (FFmpeg's own decode loop; libmpcdec for Musepack).
// Also what opening costs and what an exact seek costs. Prints the layer's
// ratio to the bare decode and its speed in times real time at the end.
#include "AudioFixtures.h"
#include "AudioSource.h"
#include "BenchSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <mpc/mpcdec.h>
#include <random>
#include <vector>

using namespace AudioFixtures;

namespace {

constexpr double kSeconds = 60.0;

struct Format {
    const char* name;
    Encoding encoding;
    QString path;
};

std::vector<Format> formats = {
    {"wav", Encoding::Wav, {}}, {"mp3", Encoding::Mp3, {}}, {"mp2", Encoding::Mp2, {}},
    {"ogg", Encoding::Ogg, {}}, {"mpc", Encoding::Mpc, {}}, {"m4a", Encoding::M4a, {}},
    {"aac", Encoding::Aac, {}}, {"wma", Encoding::Wma, {}},
};

// The layer: open (index included) and read everything as stereo float.
int64_t decodeLayer(const QString& path) {
    std::unique_ptr<AudioSource> src = openAudioFile(path);
    if (!src)
        return -1;
    std::vector<float> block(4096 * 2);
    int64_t frames = 0;
    for (int64_t n; (n = src->read(block.data(), 4096)) > 0;)
        frames += n;
    return frames;
}

// FFmpeg alone: open, find the stream, decode every packet, touch nothing.
int64_t decodeBareFfmpeg(const QString& path, bool openOnly = false) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // The layer decodes MP2 with FFmpeg's floating-point decoder (its default
    // fixed-point one cannot seek exactly); compare like with like.
    if (codec->id == AV_CODEC_ID_MP2)
        codec = avcodec_find_decoder_by_name("mp2float");
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    while (!openOnly && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0)
            while (avcodec_receive_frame(dec, frame) >= 0)
                frames += frame->nb_samples;
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return frames;
}

// libmpcdec alone.
int64_t decodeBareMpc(const QString& path, bool openOnly = false) {
    mpc_reader reader;
    if (mpc_reader_init_stdio(&reader, QFile::encodeName(path).constData()) != MPC_STATUS_OK)
        return -1;
    mpc_demux* demux = mpc_demux_init(&reader);
    std::vector<MPC_SAMPLE_FORMAT> buffer(MPC_DECODER_BUFFER_LENGTH);
    int64_t frames = 0;
    while (demux && !openOnly) {
        mpc_frame_info fi{};
        fi.buffer = buffer.data();
        if (mpc_demux_decode(demux, &fi) != MPC_STATUS_OK || fi.bits == -1)
            break;
        frames += fi.samples;
    }
    if (demux)
        mpc_demux_exit(demux);
    mpc_reader_exit_stdio(&reader);
    return frames;
}

int64_t decodeBare(const Format& f, bool openOnly = false) {
    return f.encoding == Encoding::Mpc ? decodeBareMpc(f.path, openOnly)
                                       : decodeBareFfmpeg(f.path, openOnly);
}

int64_t openLayer(const QString& path) {
    std::unique_ptr<AudioSource> src = openAudioFile(path);
    return src ? src->lengthFrames() : -1;
}

void BM_DecodeLayer(benchmark::State& state, const Format* f) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeLayer(f->path));
    state.counters["xRealTime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeBare(benchmark::State& state, const Format* f) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeBare(*f));
    state.counters["xRealTime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OpenLayer(benchmark::State& state, const Format* f) {
    for (auto _ : state)
        benchmark::DoNotOptimize(openLayer(f->path));
}

// An exact seek to a random place and the first 4096 frames after it.
void BM_SeekLayer(benchmark::State& state, const Format* f) {
    std::unique_ptr<AudioSource> src = openAudioFile(f->path);
    std::mt19937 random(42);
    std::uniform_int_distribution<int64_t> place(0, src->lengthFrames() - 4096);
    std::vector<float> block(4096 * 2);
    for (auto _ : state) {
        src->seek(place(random));
        benchmark::DoNotOptimize(src->read(block.data(), 4096));
    }
}

// Layer and bare run alternately so that both see the same machine load.
void summary() {
    std::printf("\nSummary, %.0f s of audio per file: median of %d paired runs\n", kSeconds, 7);
    std::printf("%-5s %12s %12s %8s %10s %12s %12s\n", "", "layer ms", "bare ms", "ratio", "x real",
                "open ms", "bare open");
    for (const Format& f : formats) {
        std::vector<double> layer, bare, ratios, open, bareOpen;
        for (int i = 0; i < 7; ++i) {
            const double a = Seconds([&] { decodeLayer(f.path); });
            const double b = Seconds([&] { decodeBare(f); });
            layer.push_back(a);
            bare.push_back(b);
            ratios.push_back(a / b);
            open.push_back(Seconds([&] { openLayer(f.path); }));
            bareOpen.push_back(Seconds([&] { decodeBare(f, true); }));
        }
        std::printf("%-5s %12.1f %12.1f %7.3fx %9.0fx %12.2f %12.2f\n", f.name, Median(layer) * 1e3,
                    Median(bare) * 1e3, Median(ratios), kSeconds / Median(layer),
                    Median(open) * 1e3, Median(bareOpen) * 1e3);
    }
}

} // namespace

int main(int argc, char** argv) {
    const BenchStart start(argc, argv);
    const bool filtered = start.filtered;

    const PcmSignal signal = programme(kSeconds);
    for (Format& f : formats) {
        QString error;
        f.path = cachedFixture(
            "bench", f.encoding, [&] { return signal; }, &error);
        if (f.path.isEmpty()) {
            std::fprintf(stderr, "cannot make the %s file: %s\n", f.name, qPrintable(error));
            return 1;
        }
    }
    for (const Format& f : formats) {
        const std::string n = f.name;
        benchmark::RegisterBenchmark(("decode/" + n + "/layer").c_str(), BM_DecodeLayer, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/" + n + "/bare").c_str(), BM_DecodeBare, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("open/" + n + "/layer").c_str(), BM_OpenLayer, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("seek/" + n + "/layer").c_str(), BM_SeekLayer, &f)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!filtered)
        summary();
    return 0;
}
