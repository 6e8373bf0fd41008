// The packet index of a song decoded with FFmpeg: where each packet lies in the
// file and where its output ends in a continuous decode from the start. The
// exact length and exact seeking both rest on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVPacket;

struct FfmpegPacket {
    int64_t pos = -1; // byte position reported by the demuxer, -1 when none
    int64_t pts = 0;  // demuxer time stamp while reading from the start
    int32_t size = 0;
    int32_t durationFrames = 0; // packet duration from the demuxer, 0 when none
    bool hasTrim = false;       // the demuxer attached trim data (gapless start/end)
    uint32_t trimStart = 0;
    uint32_t trimEnd = 0;
    int64_t end = 0; // song frame where the output ends once this packet is decoded
};

class FfmpegIndex {
public:
    // Reads every packet of `stream` from the demuxer's current position (the
    // start of the file) and records it. Returns false when there is none.
    bool scan(AVFormatContext* fmt, int stream, int sampleRate);

    // Works out each packet's output from the packet data alone, for the
    // codecs whose packet durations are exact. Returns false when the song
    // must be decoded once to count its frames (see setCounted).
    bool computeFromDurations(AVFormatContext* fmt, int stream, int sampleRate);

    // Records the outputs of a counting decode: `ends[i]` for packet i, and the
    // song's total (which includes what the decoder gives up when drained).
    void setCounted(const std::vector<int64_t>& ends, int64_t total);

    // A container figure that ends the song before the decoded frames do
    // (an edit list's duration), applied when smaller.
    void limitLength(int64_t frames);

    // The container's time stamps cannot be true: a Monkey's Audio frame
    // longer than the format allows (a damaged header), which decoding would
    // answer with one allocation of any size. Known after scan().
    bool implausible() const { return m_implausible; }

    size_t size() const { return m_packets.size(); }
    const FfmpegPacket& operator[](size_t i) const { return m_packets[i]; }
    int64_t length() const { return m_length; }

    // Song frame where the output before packet i ends (its start in a warm decode).
    int64_t startOf(size_t i) const { return i == 0 ? 0 : m_packets[i - 1].end; }

    // The first packet whose output ends after `frame` (the one that delivers it).
    size_t packetFor(int64_t frame) const;

    // Finds the packet a demuxer just returned, looking in [from, to).
    // Returns size() when no packet there matches.
    size_t find(const AVPacket* pkt, size_t from, size_t to) const;
    bool matches(size_t i, const AVPacket* pkt) const;

private:
    std::vector<FfmpegPacket> m_packets;
    int64_t m_length = 0;
    bool m_implausible = false;
};
