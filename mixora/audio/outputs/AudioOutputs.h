// The output device list (device 0 "no sound", then the sound cards) and the
// choice of a sink for a device number, falling back to the null output when
// no card can be opened.
#pragma once

#include "AudioSink.h"

#include <QList>
#include <QStringList>
#include <memory>

struct AudioCard {
    QString name;
    int maxChannels = 2;
    int backendIndex = -1; // the card's number in the backend
};

// Where the cards come from: PortAudio in the program, a stand-in in tests.
class OutputBackend {
public:
    virtual ~OutputBackend() = default;
    virtual QList<AudioCard> cards() const = 0;
    // An opened (not yet started) sink on the card, or null with `error` set.
    virtual std::unique_ptr<AudioSink> openCard(const AudioCard& card, int channels, int bufferMs,
                                                QString* error) = 0;
};

// The system's default output first, then the other output devices of
// PortAudio's default host API. No cards when PortAudio cannot start.
std::shared_ptr<OutputBackend> portAudioBackend();

struct OpenedOutput {
    std::unique_ptr<AudioSink> sink; // never null
    int device = 0;                  // the list entry playing: 0 for the null output
    bool fellBack = false;           // a card was asked for but could not be opened
    QString message;                 // why it fell back, for the error log
};

class AudioOutputs {
public:
    static constexpr int kSampleRate = 48000;
    // The caption of device 0.
    static QString noSoundName() { return QStringLiteral("no sound"); }

    explicit AudioOutputs(std::shared_ptr<OutputBackend> backend = portAudioBackend());

    // The device descriptions from device 0 upward, as the settings lists show
    // them; the stored device number is an index into this list.
    QStringList deviceDescriptions() const;
    int deviceCount() const { return int(m_cards.size()) + 1; }
    QList<AudioCard> cards() const { return m_cards; }

    // A device number as used: -1 (not chosen), any other negative number and
    // a number past the end of the list all become 1, the first card.
    int resolveDevice(int device) const;

    // A sink for the device: the null output for device 0; otherwise the card
    // with `channels` (2, 4 or 6) channels, then with 2 when the card refuses
    // more, then the null output when the card cannot be opened at all (or
    // there is none), reported in the result.
    OpenedOutput open(int device, int channels, int bufferMs) const;

private:
    std::shared_ptr<OutputBackend> m_backend;
    QList<AudioCard> m_cards;
};
