#include "FfmpegSource.h"

#include "AudioSourceInput.h"
#include "FfmpegFrameStore.h"
#include "FfmpegIndex.h"
#include "SampleGuard.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int kIoBufferSize = 64 * 1024;

// The most silence one decoding step may stand in for, in seconds. A damaged
// packet leaves a gap of one packet or a few; a gap far longer means damaged
// time stamps, and storing silence for it could take any amount of memory.
constexpr int kMaxGapSeconds = 2;

// The largest single block FFmpeg may allocate (see FfmpegSource::open).
constexpr size_t kMaxFfmpegBlock = 32u << 20;

// The demuxers of the formats a song may come in. Anything else (playlists,
// image sequences, streaming manifests) could make FFmpeg open further files
// or addresses named inside the file, so it is refused.
constexpr const char* kDemuxers = "mp3,ogg,asf,mov,aac,wav,ape";

// Raw streams in which a byte position taken from an earlier read is a packet
// boundary the demuxer resumes at; the others are sought by time stamp.
bool seeksByByte(const char* demuxer) {
    for (const char* name : {"mp3", "aac", "ogg", "wav"})
        if (std::strcmp(demuxer, name) == 0)
            return true;
    return false;
}

// How many packets before the one holding the target decoding restarts, so that
// the state a decoder carries from packet to packet (overlapping windows, the MP3
// bit reservoir, a decoder delay) is rebuilt before the target comes out.
int prerollPackets(const AVCodecParameters* par) {
    int packets = 4;
    switch (par->codec_id) {
    case AV_CODEC_ID_MP3:
        // main_data_begin may reach 511 bytes back: up to nine frames at the
        // lowest bit rates, plus one for the overlapping transform.
        packets = 10;
        break;
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_VORBIS:
        packets = 2;
        break;
    case AV_CODEC_ID_APE:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_ALAC:
        packets = 0;
        break;
    default:
        if (par->codec_id >= AV_CODEC_ID_FIRST_AUDIO && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT)
            packets = 0; // PCM
        break;
    }
    if (par->seek_preroll > 0 && par->frame_size > 0)
        packets += (par->seek_preroll + par->frame_size - 1) / par->frame_size;
    return packets;
}

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

int readInput(void* opaque, uint8_t* buf, int size) {
    auto* in = static_cast<AudioSourceInput*>(opaque);
    const int64_t n = in->read(reinterpret_cast<char*>(buf), size);
    if (n < 0)
        return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t seekInput(void* opaque, int64_t offset, int whence) {
    auto* in = static_cast<AudioSourceInput*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return in->size();
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += in->position();
        break;
    case SEEK_END:
        offset += in->size();
        break;
    default:
        return AVERROR(EINVAL);
    }
    return in->seek(offset) ? offset : AVERROR(EIO);
}

QString displayName(const AVCodecParameters* par, const char* demuxer) {
    switch (par->codec_id) {
    case AV_CODEC_ID_MP3:
        return QStringLiteral("MP3");
    case AV_CODEC_ID_MP2:
        return QStringLiteral("MP2");
    case AV_CODEC_ID_MP1:
        return QStringLiteral("MP1");
    case AV_CODEC_ID_VORBIS:
        return QStringLiteral("OGG");
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_WMALOSSLESS:
    case AV_CODEC_ID_WMAVOICE:
        return QStringLiteral("WMA");
    case AV_CODEC_ID_AAC:
        return std::strncmp(demuxer, "mov", 3) == 0 ? QStringLiteral("MP4") : QStringLiteral("AAC");
    case AV_CODEC_ID_APE:
        return QStringLiteral("APE");
    default:
        if (std::strcmp(demuxer, "wav") == 0)
            return QStringLiteral("WAV");
        return QString::fromUtf8(avcodec_get_name(par->codec_id)).toUpper();
    }
}

} // namespace

struct FfmpegSource::Impl {
    std::unique_ptr<AudioSourceInput> input;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int rate = 0;
    int channels = 0;
    bool byteSeek = false;
    size_t preroll = 0;
    // Plain PCM in a WAV file needs no index: every frame has a fixed place in
    // the file, the demuxer seeks to it exactly and stamps packets in frames.
    bool pcmDirect = false;
    FfmpegIndex index;
    int64_t length = 0;
    QString formatName;
    int64_t bitRate = 0;

    // What the converter was set up for.
    int swrFormat = -1;
    int swrRate = 0;
    AVChannelLayout swrLayout{};

    // Decoded frames [bufFirst, bufFirst + buf.size()) of the song.
    FfmpegFrameStore buf;
    int64_t bufFirst = 0;
    bool placed = false; // bufFirst means something (false right after a restart)
    int64_t pos = 0;
    size_t next = 0;            // the index entry the demuxer should deliver next
    bool pendingPacket = false; // pkt holds entry `next`, read but not yet decoded
    bool demuxEnd = false;
    bool drained = false;
    bool failed = false; // a read ran out of memory: the song ends there

    ~Impl();
    int64_t decEnd() const { return bufFirst + int64_t(buf.size()); }
    bool openInput(const QString& nameHint, QString* error);
    bool openDecoder(QString* error);
    bool buildIndex(QString* error);
    bool measurePcm();
    bool countByDecoding();
    bool demuxSeek(size_t entry);
    bool restartAt(size_t entry, size_t allowed);
    bool seekTo(int64_t frame);
    bool decodeStep();
    bool readPacket();
    void applyTrim(AVPacket* p, const FfmpegPacket& e);
    int64_t decode(const AVPacket* p, bool keep);
    int64_t convert(const AVFrame* f);
    void place(int64_t frames, int64_t end);
};

FfmpegSource::Impl::~Impl() {
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

bool FfmpegSource::Impl::openInput(const QString& nameHint, QString* error) {
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    io = avio_alloc_context(ioBuffer, kIoBufferSize, 0, input.get(), readInput, nullptr, seekInput);
    fmt = avformat_alloc_context();
    if (!ioBuffer || !io || !fmt) {
        if (!io)
            av_free(ioBuffer);
        *error = QStringLiteral("out of memory");
        return false;
    }
    fmt->pb = io;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->format_whitelist = av_strdup(kDemuxers);
    // With our own I/O the name is never opened; FFmpeg only weighs its extension.
    const QByteArray name = nameHint.toUtf8();
    const AVInputFormat* format = nullptr;
    if (av_probe_input_buffer2(io, &format, name.constData(), nullptr, 0, 0) < 0 || !format) {
        *error = QStringLiteral("not a known audio format");
        return false;
    }
    const QString formatText =
        QString::fromUtf8(format->long_name ? format->long_name : format->name);
    if (av_match_list(format->name, kDemuxers, ',') <= 0) {
        *error = QStringLiteral("not a song file (%1)").arg(formatText);
        return false;
    }
    int r = avformat_open_input(&fmt, name.constData(), format, nullptr);
    if (r < 0) {
        *error = QStringLiteral("damaged %1 file (%2)").arg(formatText, avError(r));
        return false;
    }
    r = avformat_find_stream_info(fmt, nullptr);
    if (r < 0) {
        *error = QStringLiteral("damaged %1 file (%2)").arg(formatText, avError(r));
        return false;
    }
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) {
        *error = QStringLiteral("no audio stream");
        return false;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != stream)
            fmt->streams[i]->discard = AVDISCARD_ALL;
    byteSeek = seeksByByte(fmt->iformat->name);
    return true;
}

bool FfmpegSource::Impl::openDecoder(QString* error) {
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    // The fixed-point MPEG audio decoders carry a rounding (dither) state from
    // frame to frame that a restart cannot rebuild; the floating-point ones
    // decode the same frames with no such state, so a seek stays exact.
    const AVCodec* codec = nullptr;
    if (par->codec_id == AV_CODEC_ID_MP2)
        codec = avcodec_find_decoder_by_name("mp2float");
    else if (par->codec_id == AV_CODEC_ID_MP1)
        codec = avcodec_find_decoder_by_name("mp1float");
    if (!codec)
        codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        *error = QStringLiteral("no decoder for %1").arg(avcodec_get_name(par->codec_id));
        return false;
    }
    dec = avcodec_alloc_context3(codec);
    pkt = av_packet_alloc();
    frame = av_frame_alloc();
    if (!dec || !pkt || !frame) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    int r = avcodec_parameters_to_context(dec, par);
    dec->pkt_timebase = fmt->streams[stream]->time_base;
    dec->thread_count = 1;
    if (r >= 0)
        r = avcodec_open2(dec, codec, nullptr);
    if (r < 0) {
        *error = avError(r);
        return false;
    }
    rate = dec->sample_rate > 0 ? dec->sample_rate : par->sample_rate;
    channels =
        dec->ch_layout.nb_channels > 0 ? dec->ch_layout.nb_channels : par->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0) {
        *error = QStringLiteral("no sample rate or channel count");
        return false;
    }
    preroll = size_t(prerollPackets(par));
    formatName = displayName(par, fmt->iformat->name);
    bitRate = par->bit_rate > 0 ? par->bit_rate : fmt->bit_rate;
    return true;
}

bool FfmpegSource::Impl::buildIndex(QString* error) {
    if (measurePcm()) {
        if (length <= 0) {
            *error = QStringLiteral("no audio data");
            return false;
        }
        return seekTo(0);
    }
    if (!index.scan(fmt, stream, rate)) {
        *error = QStringLiteral("no audio data");
        return false;
    }
    if (index.implausible()) {
        *error = QStringLiteral("damaged %1 header").arg(formatName);
        return false;
    }
    if (!index.computeFromDurations(fmt, stream, rate) && !countByDecoding()) {
        *error = QStringLiteral("no decodable audio");
        return false;
    }
    const AVStream* st = fmt->streams[stream];
    // An MP4 edit list ends the song before the encoder's padding does.
    if (std::strncmp(fmt->iformat->name, "mov", 3) == 0 && st->duration > 0 &&
        (st->start_time == AV_NOPTS_VALUE || st->start_time == 0))
        index.limitLength(av_rescale_q(st->duration, st->time_base, {1, rate}));
    length = index.length();
    if (length <= 0) {
        *error = QStringLiteral("no decodable audio");
        return false;
    }
    if (!restartAt(0, 0)) {
        *error = QStringLiteral("cannot return to the start");
        return false;
    }
    return true;
}

// A WAV file's length follows from where its samples start, the frame size,
// and the data chunk's size or, in a cut file, the file's end.
bool FfmpegSource::Impl::measurePcm() {
    const AVStream* st = fmt->streams[stream];
    const AVCodecParameters* par = st->codecpar;
    const bool pcm =
        par->codec_id >= AV_CODEC_ID_FIRST_AUDIO && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (!pcm || std::strcmp(fmt->iformat->name, "wav") != 0 || par->block_align <= 0 ||
        st->time_base.num != 1 || st->time_base.den != rate)
        return false;
    int64_t dataStart = -1;
    while (dataStart < 0 && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream)
            dataStart = pkt->pos;
        av_packet_unref(pkt);
    }
    if (dataStart < 0)
        return false;
    length = (input->size() - dataStart) / par->block_align;
    if (st->duration > 0)
        length = std::min(length, st->duration);
    pcmDirect = true;
    return true;
}

// For codecs whose packets do not state what they decode to (WMA among them):
// one decode of the whole song, recording where each packet's output ends.
bool FfmpegSource::Impl::countByDecoding() {
    if (!demuxSeek(0))
        return false;
    avcodec_flush_buffers(dec);
    std::vector<int64_t> ends(index.size(), 0);
    int64_t total = 0;
    size_t expected = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && pkt->size > 0) {
            const size_t i =
                index.matches(expected, pkt) ? expected : index.find(pkt, expected, expected + 64);
            if (i < index.size()) {
                for (; expected < i; ++expected)
                    ends[expected] = total;
                applyTrim(pkt, index[i]);
                total += decode(pkt, false);
                ends[i] = total;
                expected = i + 1;
            }
        }
        av_packet_unref(pkt);
    }
    for (; expected < index.size(); ++expected)
        ends[expected] = total;
    total += decode(nullptr, false);
    index.setCounted(ends, total);
    return total > 0;
}

bool FfmpegSource::Impl::demuxSeek(size_t entry) {
    const FfmpegPacket& e = index[entry];
    int r = -1;
    if (byteSeek && e.pos >= 0)
        r = av_seek_frame(fmt, stream, e.pos, AVSEEK_FLAG_BYTE);
    if (r < 0)
        r = av_seek_frame(fmt, stream, e.pts, AVSEEK_FLAG_BACKWARD);
    if (r < 0 && entry == 0)
        r = avformat_seek_file(fmt, stream, INT64_MIN, e.pts, e.pts, 0);
    return r >= 0;
}

// Puts the demuxer at `entry` (or a little before), resets the decoder and
// reads the first packet. Fails when the demuxer lands after `allowed`, which
// would leave too little run-up before the target.
bool FfmpegSource::Impl::restartAt(size_t entry, size_t allowed) {
    if (pendingPacket)
        av_packet_unref(pkt);
    pendingPacket = false;
    demuxEnd = false;
    drained = false;
    placed = false;
    buf.clear();
    if (!demuxSeek(entry))
        return false;
    avcodec_flush_buffers(dec);
    const size_t from = entry > 64 ? entry - 64 : 0;
    int unknown = 0;
    while (unknown < 16) {
        if (av_read_frame(fmt, pkt) < 0)
            return false;
        if (pkt->stream_index != stream || pkt->size <= 0) {
            av_packet_unref(pkt);
            continue;
        }
        const size_t i = index.find(pkt, from, allowed + 1);
        if (i < index.size()) {
            next = i;
            pendingPacket = true;
            return true;
        }
        av_packet_unref(pkt);
        ++unknown;
    }
    return false;
}

bool FfmpegSource::Impl::seekTo(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, length);
    if (frame == length) {
        pos = frame;
        return true;
    }
    if (placed && frame >= bufFirst && frame < decEnd()) {
        pos = frame;
        return true;
    }
    if (pcmDirect) {
        if (pendingPacket)
            av_packet_unref(pkt);
        pendingPacket = demuxEnd = drained = placed = false;
        buf.clear();
        avcodec_flush_buffers(dec);
        pos = frame;
        return av_seek_frame(fmt, stream, frame, AVSEEK_FLAG_BACKWARD) >= 0;
    }
    const size_t target = index.packetFor(frame);
    const bool warm = placed && !demuxEnd && frame >= decEnd();
    if (warm && target >= next && target <= next + preroll + 2) {
        // Close ahead: decoding on is cheaper than a restart with its run-up.
        pos = frame;
        return true;
    }
    const size_t allowed = target > preroll ? target - preroll : 0;
    for (const size_t back : {preroll + 2, 4 * preroll + 16}) {
        const size_t start = target > back ? target - back : 0;
        if (restartAt(start, allowed)) {
            pos = frame;
            return true;
        }
        if (start == 0)
            break;
    }
    // The demuxer would not land early enough: decode from the start, which is
    // slow but always exact.
    if (restartAt(0, 0)) {
        pos = frame;
        return true;
    }
    return false;
}

bool FfmpegSource::Impl::readPacket() {
    while (!demuxEnd) {
        if (av_read_frame(fmt, pkt) < 0) {
            demuxEnd = true;
            break;
        }
        if (pkt->stream_index == stream && pkt->size > 0 && pcmDirect)
            return true;
        if (pkt->stream_index == stream && pkt->size > 0) {
            size_t i = next;
            if (!index.matches(i, pkt))
                i = index.find(pkt, next > 8 ? next - 8 : 0, next + 256);
            if (i < index.size()) {
                next = i;
                return true;
            }
        }
        av_packet_unref(pkt);
    }
    return false;
}

// Decodes one more packet, or drains the decoder once the file is exhausted.
// Returns false when nothing more will come.
bool FfmpegSource::Impl::decodeStep() {
    if (drained)
        return false;
    if (placed && pos >= decEnd()) {
        bufFirst = decEnd();
        buf.clear();
    }
    if (pcmDirect && readPacket()) {
        const int64_t stamp = pkt->pts;
        const int64_t n = decode(pkt, true);
        av_packet_unref(pkt);
        place(n, (stamp != AV_NOPTS_VALUE ? stamp : decEnd() - n) + n);
        return true;
    }
    if (!pcmDirect && (pendingPacket || readPacket())) {
        pendingPacket = false;
        const FfmpegPacket& e = index[next];
        applyTrim(pkt, e);
        const int64_t n = decode(pkt, true);
        av_packet_unref(pkt);
        place(n, e.end);
        ++next;
        return true;
    }
    const int64_t n = decode(nullptr, true);
    drained = true;
    if (n > 0)
        place(n, (placed ? decEnd() - n : length) + n);
    return n > 0;
}

// The trims the demuxer attached while reading from the start, whatever it
// attaches after a seek (where it may not know the time stamps any more).
void FfmpegSource::Impl::applyTrim(AVPacket* p, const FfmpegPacket& e) {
    size_t size = 0;
    uint8_t* side = av_packet_get_side_data(p, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!e.hasTrim) {
        if (side)
            av_packet_shrink_side_data(p, AV_PKT_DATA_SKIP_SAMPLES, 0);
        return;
    }
    if (!side || size < 10)
        side = av_packet_new_side_data(p, AV_PKT_DATA_SKIP_SAMPLES, 10);
    if (!side)
        return;
    AV_WL32(side, e.trimStart);
    AV_WL32(side + 4, e.trimEnd);
    side[8] = side[9] = 0;
}

// Sends a packet (null: drain) and collects what comes out: converted to
// stereo float at the back of `buf` when `keep` is set, else only counted.
// A damaged packet yields nothing; the caller keeps time regardless.
int64_t FfmpegSource::Impl::decode(const AVPacket* p, bool keep) {
    avcodec_send_packet(dec, p);
    int64_t frames = 0;
    while (avcodec_receive_frame(dec, frame) >= 0) {
        frames += keep ? convert(frame) : frame->nb_samples;
        av_frame_unref(frame);
    }
    return frames;
}

int64_t FfmpegSource::Impl::convert(const AVFrame* f) {
    if (f->nb_samples <= 0)
        return 0;
    if (!swr || f->format != swrFormat || f->sample_rate != swrRate ||
        av_channel_layout_compare(&f->ch_layout, &swrLayout) != 0) {
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        av_channel_layout_copy(&swrLayout, &f->ch_layout);
        swrFormat = f->format;
        swrRate = f->sample_rate;
        AVChannelLayout in{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, f->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &f->ch_layout);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // Same rate in and out: the converter only changes the sample format
        // and folds channels, it never resamples.
        int r = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, f->sample_rate, &in,
                                    AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        if (r >= 0 && in.nb_channels == 1) {
            // Mono goes to both sides at full level (FFmpeg's default would
            // lower it by 3 dB).
            const double both[2] = {1.0, 1.0};
            r = swr_set_matrix(swr, both, 1);
        }
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            return 0;
        }
    }
    auto* dst = reinterpret_cast<uint8_t*>(buf.reserveBack(size_t(f->nb_samples)));
    const int got = swr_convert(swr, &dst, f->nb_samples,
                                const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got <= 0)
        return 0;
    buf.commitBack(size_t(got));
    return got;
}

// Lays the last `frames` frames of `buf` (just decoded) down so that they end
// at song frame `end`: a decoder gives a packet's output when it gets the
// packet, so a warm decode continues exactly where the previous output ended.
// Right after a restart a decoder may give less (no previous window) or
// something else (an empty bit reservoir); those frames fall before the target
// and are dropped. A gap (a damaged packet) is kept as silence.
void FfmpegSource::Impl::place(int64_t frames, int64_t end) {
    const int64_t start = end - frames;
    if (!placed) {
        bufFirst = start;
        placed = true;
    }
    const int64_t before = decEnd() - frames; // where the earlier output ends
    // A gap longer than a few packets means damaged time stamps: the output
    // then goes on where the earlier one ended.
    const int64_t gap = start - before;
    if (gap > 0 && gap <= int64_t(kMaxGapSeconds) * rate)
        buf.insertSilenceBeforeLast(size_t(frames), size_t(gap));
    else if (gap < 0)
        buf.dropFirstOfLast(size_t(frames), size_t(before - start));
    if (decEnd() > length)
        buf.dropBack(size_t(decEnd() - std::max(length, bufFirst)));
    // Frames before the reading position are run-up: drop them.
    const int64_t drop = std::min(pos, decEnd()) - bufFirst;
    if (drop > 0) {
        buf.dropFront(size_t(drop));
        bufFirst += drop;
    }
}

FfmpegSource::FfmpegSource() : d(std::make_unique<Impl>()) {}
FfmpegSource::~FfmpegSource() = default;

std::unique_ptr<FfmpegSource> FfmpegSource::open(std::unique_ptr<AudioSourceInput> input,
                                                 const QString& nameHint, QString* error) {
    static std::once_flag setUp;
    std::call_once(setUp, [] {
        // Problems reach the caller as error texts; FFmpeg's own console
        // chatter about damaged frames would only clutter the program's output.
        av_log_set_level(AV_LOG_FATAL);
        // A damaged header or table can make a demuxer ask for a packet or a
        // table of any size (a Monkey's Audio seek table pointing far apart
        // gives a packet of up to 2 GB); refused, the read fails like any
        // damaged packet. Audio needs nothing near this much in one block.
        av_max_alloc(kMaxFfmpegBlock);
    });
    std::unique_ptr<FfmpegSource> source(new FfmpegSource);
    source->d->input = std::move(input);
    QString why;
    if (!source->d->openInput(nameHint, &why) || !source->d->openDecoder(&why) ||
        !source->d->buildIndex(&why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    return source;
}

int FfmpegSource::sampleRate() const {
    return d->rate;
}
int FfmpegSource::channels() const {
    return d->channels;
}
int64_t FfmpegSource::lengthFrames() const {
    return d->length;
}
int64_t FfmpegSource::position() const {
    return d->pos;
}
QString FfmpegSource::formatName() const {
    return d->formatName;
}
int64_t FfmpegSource::bitRate() const {
    return d->bitRate;
}

bool FfmpegSource::seek(int64_t frame) {
    if (d->failed)
        return false;
    try {
        return d->seekTo(frame);
    } catch (const std::bad_alloc&) {
        d->failed = true;
        return false;
    }
}

int64_t FfmpegSource::read(float* out, int64_t frames) {
    Impl& s = *d;
    const int64_t length = s.length;
    int64_t done = 0;
    try {
        while (!s.failed && done < frames && s.pos < length) {
            if (s.placed && s.pos < s.bufFirst) {
                // The decoder's output starts later than the reading position
                // (damaged packets at a restart): silence up to where it starts.
                const int64_t n = std::min({frames - done, s.bufFirst - s.pos, length - s.pos});
                std::fill(out + done * 2, out + (done + n) * 2, 0.0f);
                done += n;
                s.pos += n;
            } else if (s.placed && s.pos < s.decEnd()) {
                const int64_t n = std::min({frames - done, s.decEnd() - s.pos, length - s.pos});
                std::memcpy(out + done * 2, s.buf.frame(size_t(s.pos - s.bufFirst)),
                            size_t(n) * 2 * sizeof(float));
                done += n;
                s.pos += n;
            } else if (!s.decodeStep()) {
                // The file gave out before the index said it would (it was
                // damaged or changed since): silence keeps the promised length
                // and time.
                const int64_t n = std::min(frames - done, length - s.pos);
                std::fill(out + done * 2, out + (done + n) * 2, 0.0f);
                done += n;
                s.pos += n;
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory is a failed read: the song ends here.
        s.failed = true;
        s.buf.clear();
    }
    guardSamples(out, done * 2);
    return done;
}
