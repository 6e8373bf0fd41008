// Chooses the decoder for a song from its contents: Musepack goes to
// libmpcdec, everything else to FFmpeg, which recognises the rest itself.
#include "AudioSource.h"
#include "AudioSourceInput.h"
#include "FfmpegSource.h"
#include "MpcSource.h"

#include <QFileInfo>
#include <new>

namespace {

// Where the audio starts: after an ID3v2 tag, which some taggers put in front
// of any file.
int64_t audioStart(AudioSourceInput& in) {
    const QByteArray head = in.peek(0, 10);
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    const auto b = [&](int i) { return int64_t(uchar(head[i]) & 0x7f); };
    const int64_t body = (b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9);
    const bool footer = (uchar(head[5]) & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

std::unique_ptr<AudioSource> openInput(std::unique_ptr<AudioSourceInput> input,
                                       const QString& nameHint, QString* error) {
    if (input->size() <= 0) {
        if (error)
            *error = QStringLiteral("empty file");
        return nullptr;
    }
    QString why;
    std::unique_ptr<AudioSource> source;
    try {
        const int64_t start = audioStart(*input);
        if (MpcSource::recognises(input->peek(start, 4)))
            source = MpcSource::open(std::move(input), start, &why);
        else
            source = FfmpegSource::open(std::move(input), nameHint, &why);
    } catch (const std::bad_alloc&) {
        // A damaged header can ask for any amount of memory: not a song.
        source.reset();
        why = QStringLiteral("out of memory");
    }
    if (!source && error)
        *error = why;
    return source;
}

AudioFileOpener& fileOpener() {
    static AudioFileOpener opener;
    return opener;
}

} // namespace

void setAudioFileOpener(AudioFileOpener opener) {
    fileOpener() = std::move(opener);
}

std::unique_ptr<AudioSource> openAudioFile(const QString& path, QString* error) {
    if (fileOpener())
        if (std::unique_ptr<AudioSource> source = fileOpener()(path))
            return source;
    QString why;
    std::unique_ptr<AudioSourceInput> input = AudioSourceInput::openFile(path, &why);
    std::unique_ptr<AudioSource> source;
    if (input)
        source = openInput(std::move(input), QFileInfo(path).fileName(), &why);
    if (!source && error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why);
    return source;
}

std::unique_ptr<AudioSource> openAudioImage(QByteArray image, const QString& nameHint,
                                            QString* error) {
    QString why;
    std::unique_ptr<AudioSource> source = openInput(AudioSourceInput::fromImage(std::move(image)),
                                                    QFileInfo(nameHint).fileName(), &why);
    if (!source && error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(nameHint).fileName(), why);
    return source;
}
