#include "MpcSource.h"

#include "AudioSourceInput.h"
#include "SampleGuard.h"

#include <mpc/mpcdec.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// What libmpcdec reads through: the song's bytes, except that the key of the
// packet pointing to the stored seek table is hidden (see checkStream).
struct MpcInput {
    AudioSourceInput* input = nullptr;
    int64_t hiddenKey = -1; // file position of the key to hide, -1 for none
};

AudioSourceInput* inputOf(mpc_reader* r) {
    return static_cast<MpcInput*>(r->data)->input;
}

mpc_int32_t readInput(mpc_reader* r, void* ptr, mpc_int32_t size) {
    const MpcInput& in = *static_cast<MpcInput*>(r->data);
    const int64_t at = in.input->position();
    const int64_t n = std::max<int64_t>(in.input->read(static_cast<char*>(ptr), size), 0);
    // An unknown key of capitals is skipped like any packet the reader does
    // not use.
    auto* bytes = static_cast<char*>(ptr);
    for (int64_t k = in.hiddenKey; k >= 0 && k < in.hiddenKey + 2; ++k)
        if (k >= at && k < at + n)
            bytes[k - at] = 'X';
    return mpc_int32_t(n);
}
mpc_bool_t seekInput(mpc_reader* r, mpc_int32_t offset) {
    return inputOf(r)->seek(offset);
}
mpc_int32_t tellInput(mpc_reader* r) {
    return mpc_int32_t(inputOf(r)->position());
}
mpc_int32_t sizeInput(mpc_reader* r) {
    return mpc_int32_t(inputOf(r)->size());
}
mpc_bool_t canSeekInput(mpc_reader*) {
    return MPC_TRUE;
}

// What the packet structure of a stream-version-8 file says: its packets
// (two-letter key, size in 7-bit groups, the size counting the whole packet)
// must run from the start to the stream-end packet inside the file. A cut file
// keeps the header's sample count for the whole song, so its length is then
// counted instead, within what its complete audio packets can hold.
// Version-7 files have no such structure and are taken as they say.
//
// The seek table stored in the file is never used: libmpcdec follows its
// entries without checking them, and a damaged one sends its seek walking
// past the end of the file for ever. Hiding the packet that points to it
// makes libmpcdec build its table from the packets it passes, which this
// check has found to lie inside the file.
struct StreamCheck {
    bool whole = true;
    int64_t audioPackets = 0;
    int64_t seekPointer = -1; // where the key of the packet pointing to the table is
};

StreamCheck checkStream(AudioSourceInput& in, int64_t start) {
    StreamCheck check;
    if (!in.peek(start, 4).startsWith("MPCK"))
        return check;
    check.whole = false;
    const int64_t fileSize = in.size();
    int64_t pos = start + 4;
    while (pos + 3 <= fileSize) {
        const QByteArray head = in.peek(pos, 11);
        int64_t size = 0;
        int i = 2;
        for (; i < head.size(); ++i) {
            size = (size << 7) | (uchar(head[i]) & 0x7f);
            if (!(uchar(head[i]) & 0x80))
                break;
        }
        if (i >= head.size() || size < i + 1 || pos + size > fileSize)
            break;
        if (head.startsWith("SE")) {
            check.whole = true;
            break;
        }
        if (head.startsWith("AP"))
            ++check.audioPackets;
        else if (head.startsWith("SO") && check.audioPackets == 0)
            check.seekPointer = pos;
        pos += size;
    }
    return check;
}

} // namespace

struct MpcSource::Impl {
    std::unique_ptr<AudioSourceInput> input;
    MpcInput readerInput;
    mpc_reader reader{};
    mpc_demux* demux = nullptr;
    mpc_streaminfo info{};
    int64_t length = 0;
    int64_t pos = 0;
    int64_t gapUntil = 0; // silence stands in for a damaged stretch up to here
    bool ended = false;
    bool failed = false; // ran out of memory: the song ends there
    // One decoded Musepack frame, as stereo, and how much of it is still unread.
    std::vector<float> frame;
    size_t frameRead = 0;
    std::vector<MPC_SAMPLE_FORMAT> decoded =
        std::vector<MPC_SAMPLE_FORMAT>(MPC_DECODER_BUFFER_LENGTH);

    ~Impl() {
        if (demux)
            mpc_demux_exit(demux);
    }
    bool decodeFrame();
    bool skipDamage();
};

bool MpcSource::Impl::decodeFrame() {
    frame.clear();
    frameRead = 0;
    if (ended)
        return false;
    mpc_frame_info fi{};
    fi.buffer = decoded.data();
    if (mpc_demux_decode(demux, &fi) != MPC_STATUS_OK || fi.bits == -1) {
        ended = true;
        return false;
    }
    const size_t n = fi.samples;
    frame.resize(n * 2);
    if (info.channels == 1) {
        for (size_t i = 0; i < n; ++i)
            frame[2 * i] = frame[2 * i + 1] = decoded[i];
    } else {
        std::copy(decoded.begin(), decoded.begin() + ptrdiff_t(n * 2), frame.begin());
    }
    return true;
}

// After a frame that fails to decode, starts again at one of the next blocks
// (where the decoder's state is rebuilt from scratch), leaving silence for the
// part skipped, so that a damaged stretch does not silence the rest of the song.
bool MpcSource::Impl::skipDamage() {
    const int64_t block = int64_t(MPC_FRAME_LENGTH) << info.block_pwr;
    for (int64_t ahead = 1; ahead <= 8; ++ahead) {
        const int64_t target = (pos / block + ahead) * block;
        if (target >= length)
            break;
        if (mpc_demux_seek_sample(demux, mpc_uint64_t(target)) != MPC_STATUS_OK)
            continue;
        ended = false;
        if (decodeFrame()) {
            gapUntil = target;
            return true;
        }
    }
    ended = true;
    return false;
}

MpcSource::MpcSource() : d(std::make_unique<Impl>()) {}

MpcSource::~MpcSource() = default;

bool MpcSource::recognises(const QByteArray& head) {
    return head.startsWith("MPCK") || head.startsWith("MP+");
}

std::unique_ptr<MpcSource> MpcSource::open(std::unique_ptr<AudioSourceInput> input,
                                           int64_t streamStart, QString* error) {
    std::unique_ptr<MpcSource> source(new MpcSource);
    Impl& s = *source->d;
    s.input = std::move(input);
    s.input->seek(0);
    s.reader.read = readInput;
    s.reader.seek = seekInput;
    s.reader.tell = tellInput;
    s.reader.get_size = sizeInput;
    s.reader.canseek = canSeekInput;
    const StreamCheck check = checkStream(*s.input, streamStart);
    s.input->seek(0);
    s.readerInput.input = s.input.get();
    s.readerInput.hiddenKey = check.seekPointer;
    s.reader.data = &s.readerInput;
    s.demux = mpc_demux_init(&s.reader);
    if (!s.demux) {
        if (error)
            *error = QStringLiteral("not a readable Musepack stream");
        return nullptr;
    }
    mpc_demux_get_info(s.demux, &s.info);
    // The stream header counts the samples exactly, the encoder's leading
    // silence (which the decoder skips) included.
    const int64_t samples = int64_t(s.info.samples) - int64_t(s.info.beg_silence);
    if (s.info.sample_freq == 0 || s.info.channels < 1 || s.info.channels > 2 || samples <= 0) {
        if (error)
            *error = QStringLiteral("damaged Musepack header");
        return nullptr;
    }
    s.length = samples;
    const int64_t blockFrames = int64_t(MPC_FRAME_LENGTH) << s.info.block_pwr;
    if (s.input->peek(streamStart, 4).startsWith("MPCK")) {
        // A header may claim more than the audio packets hold.
        s.length = std::min(s.length, check.audioPackets * blockFrames);
    } else {
        // A version-7 frame takes at least its 20-bit size field.
        s.length = std::min(s.length, s.input->size() * 8 / 20 * int64_t(MPC_FRAME_LENGTH));
    }
    if (!check.whole) {
        // Cut short: count what is there.
        const int64_t room = std::min(check.audioPackets * blockFrames, samples);
        int64_t counted = 0;
        while (counted < room && s.decodeFrame())
            counted += int64_t(s.frame.size() / 2);
        s.length = std::min(counted, room);
        if (s.length <= 0) {
            if (error)
                *error = QStringLiteral("damaged Musepack file (no audio)");
            return nullptr;
        }
        source->seek(0);
    }
    return source;
}

int MpcSource::sampleRate() const {
    return int(d->info.sample_freq);
}
int MpcSource::channels() const {
    return int(d->info.channels);
}
int64_t MpcSource::lengthFrames() const {
    return d->length;
}
int64_t MpcSource::position() const {
    return d->pos;
}
QString MpcSource::formatName() const {
    return QStringLiteral("MPC");
}
int64_t MpcSource::bitRate() const {
    return int64_t(d->info.average_bitrate);
}

bool MpcSource::seek(int64_t frame) {
    Impl& s = *d;
    frame = std::clamp<int64_t>(frame, 0, s.length);
    s.frame.clear();
    s.frameRead = 0;
    s.pos = frame;
    s.gapUntil = 0;
    if (s.failed)
        return false;
    if (frame == s.length)
        return true;
    // libmpcdec restarts a few frames early and decodes up to the sample itself.
    const bool ok = mpc_demux_seek_sample(s.demux, mpc_uint64_t(frame)) == MPC_STATUS_OK;
    s.ended = !ok;
    return ok;
}

int64_t MpcSource::read(float* out, int64_t frames) {
    Impl& s = *d;
    int64_t done = 0;
    try {
        while (!s.failed && done < frames && s.pos < s.length) {
            const size_t available = s.frame.size() / 2 - s.frameRead;
            if (s.pos < s.gapUntil) {
                const int64_t n = std::min({frames - done, s.gapUntil - s.pos, s.length - s.pos});
                std::fill(out + done * 2, out + (done + n) * 2, 0.0f);
                done += n;
                s.pos += n;
            } else if (available > 0) {
                const int64_t n = std::min({frames - done, int64_t(available), s.length - s.pos});
                std::memcpy(out + done * 2, s.frame.data() + s.frameRead * 2,
                            size_t(n) * 2 * sizeof(float));
                s.frameRead += size_t(n);
                done += n;
                s.pos += n;
            } else if (!s.decodeFrame() && !s.skipDamage()) {
                // A damaged file that gives nothing more: silence keeps the length.
                const int64_t n = std::min(frames - done, s.length - s.pos);
                std::fill(out + done * 2, out + (done + n) * 2, 0.0f);
                done += n;
                s.pos += n;
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory is a failed read: the song ends here.
        s.failed = true;
    }
    guardSamples(out, done * 2);
    return done;
}
