#include "FfmpegIndex.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <cstring>

namespace {

bool isPcm(AVCodecID id) {
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// Codecs whose every packet is one frame of a fixed size.
bool fixedFrames(AVCodecID id) {
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3 ||
           id == AV_CODEC_ID_AAC;
}

// Codecs that turn every packet into exactly its duration of frames, at once,
// with no delay of their own: the output of a packet is its duration less the
// trims the demuxer attached. Any other codec is counted by decoding.
bool outputsPacketDurations(AVCodecID id) {
    return fixedFrames(id) || isPcm(id);
}

// The largest frame of the fixed-frame codecs (an HE-AAC frame at the output
// rate); a packet said to last longer has a damaged duration.
constexpr int64_t kMaxFixedFrame = 2048;
// The largest Monkey's Audio frame: 73728 blocks times 4 at "extra high".
constexpr int64_t kMaxApeFrame = 73728 * 4;

} // namespace

bool FfmpegIndex::scan(AVFormatContext* fmt, int stream, int sampleRate) {
    const AVStream* st = fmt->streams[stream];
    const AVRational tb = st->time_base;
    // The Ogg reader loses track of the previous block size at some page starts
    // and then states a wrong duration; a Vorbis packet's duration follows from
    // its own block size and the one before it, so they are worked out here.
    AVVorbisParseContext* vorbis = nullptr;
    if (st->codecpar->codec_id == AV_CODEC_ID_VORBIS && st->codecpar->extradata)
        vorbis = av_vorbis_parse_init(st->codecpar->extradata, st->codecpar->extradata_size);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && pkt->size > 0) {
            FfmpegPacket p;
            p.pos = pkt->pos;
            p.pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            p.size = pkt->size;
            if (vorbis)
                p.durationFrames = std::max(av_vorbis_parse_frame(vorbis, pkt->data, pkt->size), 0);
            else if (pkt->duration > 0)
                p.durationFrames = int32_t(av_rescale_q(pkt->duration, tb, {1, sampleRate}));
            size_t sideSize = 0;
            const uint8_t* side = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &sideSize);
            if (side && sideSize >= 10) {
                p.hasTrim = true;
                p.trimStart = AV_RL32(side);
                p.trimEnd = AV_RL32(side + 4);
            }
            m_packets.push_back(p);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    av_vorbis_parse_free(&vorbis);
    if (st->codecpar->codec_id == AV_CODEC_ID_APE && !m_packets.empty() && tb.num == 1 &&
        tb.den == sampleRate) {
        for (size_t i = 0; i < m_packets.size(); ++i) {
            const int64_t next = i + 1 < m_packets.size() ? m_packets[i + 1].pts : st->duration;
            if (next - m_packets[i].pts > kMaxApeFrame)
                m_implausible = true;
        }
    }
    return !m_packets.empty();
}

bool FfmpegIndex::computeFromDurations(AVFormatContext* fmt, int stream, int sampleRate) {
    const AVStream* st = fmt->streams[stream];
    const AVCodecID id = st->codecpar->codec_id;
    // A damaged container may state any duration; the fixed-frame codecs are
    // then counted by decoding, like the codecs whose packets state none.
    const int64_t longest = fixedFrames(id) ? kMaxFixedFrame : INT32_MAX;
    const bool allDurations =
        std::all_of(m_packets.begin(), m_packets.end(), [&](const FfmpegPacket& p) {
            return p.durationFrames > 0 && p.durationFrames <= longest;
        });
    int64_t total = 0;

    const bool isVorbis = id == AV_CODEC_ID_VORBIS && std::strcmp(fmt->iformat->name, "ogg") == 0;
    if ((outputsPacketDurations(id) || isVorbis) && allDurations) {
        // A container may shorten the last packet's duration to where the song
        // ends, but the decoder still gives a whole frame; the container's
        // length (limitLength) cuts it instead.
        if (m_packets.size() > 1 && fixedFrames(id)) {
            FfmpegPacket& last = m_packets.back();
            last.durationFrames =
                std::max(last.durationFrames, m_packets[m_packets.size() - 2].durationFrames);
        }
        // The decoder drops the first `trimStart` frames of the song (carried
        // over into the next packets when longer than one) and the last
        // `trimEnd` frames of a packet, exactly as mirrored here. A Vorbis
        // packet completes the window of the one before it, so the first
        // packet gives nothing.
        if (isVorbis) {
            // The Ogg reader's end trim goes wrong when the first audio page is
            // also the last (a very short song); the last granule position
            // ends the song instead (below).
            for (FfmpegPacket& p : m_packets) {
                p.trimEnd = 0;
                p.hasTrim = p.trimStart > 0;
            }
        }
        int64_t carry = 0;
        for (size_t i = 0; i < m_packets.size(); ++i) {
            FfmpegPacket& p = m_packets[i];
            int64_t n = isVorbis && i == 0 ? 0 : p.durationFrames;
            int64_t discard = 0;
            if (p.hasTrim) {
                carry = p.trimStart;
                discard = p.trimEnd;
            }
            const int64_t skipped = std::min(carry, n);
            n -= skipped;
            carry -= skipped;
            if (discard > 0 && discard <= n)
                n -= discard;
            total += n;
            p.end = total;
        }
    } else if (id == AV_CODEC_ID_APE && st->time_base.num == 1 && st->time_base.den == sampleRate &&
               st->duration > 0 && m_packets.front().pts == 0) {
        // Monkey's Audio frames carry no duration; their time stamps count
        // frames exactly and the header gives the total.
        for (size_t i = 0; i < m_packets.size(); ++i) {
            const int64_t next = i + 1 < m_packets.size() ? m_packets[i + 1].pts : st->duration;
            if (next < total)
                return false;
            total = std::min(next, st->duration);
            m_packets[i].end = total;
        }
    } else {
        return false;
    }
    m_length = total;
    if (isVorbis && st->duration > 0 && (st->start_time == AV_NOPTS_VALUE || st->start_time == 0))
        limitLength(av_rescale_q(st->duration, st->time_base, {1, sampleRate}));
    return total > 0;
}

void FfmpegIndex::setCounted(const std::vector<int64_t>& ends, int64_t total) {
    for (size_t i = 0; i < m_packets.size() && i < ends.size(); ++i)
        m_packets[i].end = ends[i];
    m_length = total;
}

void FfmpegIndex::limitLength(int64_t frames) {
    if (frames > 0 && frames < m_length)
        m_length = frames;
}

size_t FfmpegIndex::packetFor(int64_t frame) const {
    const auto it = std::upper_bound(m_packets.begin(), m_packets.end(), frame,
                                     [](int64_t f, const FfmpegPacket& p) { return f < p.end; });
    return size_t(it - m_packets.begin());
}

bool FfmpegIndex::matches(size_t i, const AVPacket* pkt) const {
    if (i >= m_packets.size())
        return false;
    const FfmpegPacket& p = m_packets[i];
    if (p.size != pkt->size)
        return false;
    if (p.pos >= 0)
        return p.pos == pkt->pos;
    return pkt->pts != AV_NOPTS_VALUE && p.pts == pkt->pts;
}

size_t FfmpegIndex::find(const AVPacket* pkt, size_t from, size_t to) const {
    to = std::min(to, m_packets.size());
    size_t found = m_packets.size();
    for (size_t i = from; i < to; ++i) {
        if (!matches(i, pkt))
            continue;
        // Several packets may share a byte position (an Ogg page, an ASF data
        // packet) and a size; the time stamp tells them apart when the demuxer
        // gives one, otherwise the first is the one a demuxer returns first.
        if (pkt->pts == AV_NOPTS_VALUE || m_packets[i].pts == pkt->pts)
            return i;
        if (found == m_packets.size())
            found = i;
    }
    return found;
}
