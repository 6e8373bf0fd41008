/*
 * Lists the output cards of PortAudio's default host API and turns a device number into a sink.
 * Device 0 is the null output and device n is card n-1. A card that refuses the asked channel
 * count is tried again in stereo, and if it still fails the null output plays instead and the
 * result says why.
 */
#include "AudioOutputs.h"

#include "NullSink.h"
#include "PortAudioSink.h"

#include <portaudio.h>

namespace {

class PortAudioBackend : public OutputBackend {
public:
    PortAudioBackend() : m_session(PortAudioSession::acquire()) {}

    QList<AudioCard> cards() const override {
        QList<AudioCard> list;
        // A null session means PortAudio could not start, so the backend lists no cards.
        if (!m_session)
            return list;
        const PaHostApiIndex api = Pa_GetDefaultHostApi();
        const PaHostApiInfo* apiInfo = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
        if (!apiInfo)
            return list;
        auto add = [&](PaDeviceIndex index) {
            const PaDeviceInfo* d = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
            if (!d || d->maxOutputChannels < 1)
                return;
            // The default device also turns up in the host API's own loop, so any index already
            // listed is skipped to keep it from appearing twice.
            for (const AudioCard& c : list)
                if (c.backendIndex == index)
                    return;
            list.append({QString::fromUtf8(d->name), d->maxOutputChannels, index});
        };
        // The default output first, so that device 1, the setting's default,
        // is the card the system plays on.
        add(apiInfo->defaultOutputDevice);
        for (int i = 0; i < apiInfo->deviceCount; ++i)
            add(Pa_HostApiDeviceIndexToDeviceIndex(api, i));
        return list;
    }

    std::unique_ptr<AudioSink> openCard(const AudioCard& card, int channels, int bufferMs,
                                        QString* error) override {
        auto sink = std::make_unique<PortAudioSink>();
        if (!sink->open(card.backendIndex, channels, bufferMs, AudioOutputs::kSampleRate)) {
            if (error)
                *error = sink->lastError();
            return {};
        }
        return sink;
    }

private:
    // Held for the backend's life, so the device numbers listed stay valid.
    std::shared_ptr<PortAudioSession> m_session;
};

} // namespace

std::shared_ptr<OutputBackend> portAudioBackend() {
    return std::make_shared<PortAudioBackend>();
}

AudioOutputs::AudioOutputs(std::shared_ptr<OutputBackend> backend) : m_backend(std::move(backend)) {
    if (m_backend)
        m_cards = m_backend->cards();
}

QStringList AudioOutputs::deviceDescriptions() const {
    QStringList list{noSoundName()};
    for (const AudioCard& c : m_cards)
        list.append(c.name);
    return list;
}

int AudioOutputs::resolveDevice(int device) const {
    // With two cards, deviceCount() is 3, so 3 and -1 both become 1. With no cards only 0 stays as
    // it is, and 1 then falls back to the null output in open().
    return device < 0 || device > deviceCount() - 1 ? 1 : device;
}

OpenedOutput AudioOutputs::open(int device, int channels, int bufferMs) const {
    OpenedOutput result;
    const int wanted = resolveDevice(device);
    if (wanted == 0) {
        result.sink = std::make_unique<NullSink>(channels, kSampleRate);
        return result;
    }
    QString error;
    // Entry 0 of the device list is the null output, so device `wanted` is card `wanted - 1`.
    if (wanted <= m_cards.size() && m_backend) {
        const AudioCard& card = m_cards.at(wanted - 1);
        result.sink = m_backend->openCard(card, channels, bufferMs, &error);
        if (!result.sink && channels > 2) {
            // Speaker pairs are then not available, but the card still plays.
            result.sink = m_backend->openCard(card, 2, bufferMs, &error);
        }
        if (result.sink) {
            result.device = wanted;
            return result;
        }
    } else {
        error = QStringLiteral("no sound card");
    }
    // The fallback sink keeps the asked channel count, while `device` stays 0.
    result.sink = std::make_unique<NullSink>(channels, kSampleRate);
    result.fellBack = true;
    result.message = QStringLiteral("Can't initialize device %1 (%2); playing on \"%3\"")
                         .arg(wanted)
                         .arg(error, noSoundName());
    return result;
}
