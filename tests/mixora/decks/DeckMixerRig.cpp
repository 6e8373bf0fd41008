/*
 * Wires the mixer's host callbacks so that each one records what it was asked into the rig's own
 * fields. Those fields are the log, the identities played, the selection count, load statuses and
 * the frames at which transitions started or ended. Selection pops the next queued record and
 * loads it through the mixer onto the free deck. song() renders a cached single-tone fixture into
 * a record. toneLevel() measures a sine's amplitude with a Goertzel filter followed by a
 * least-squares fit.
 */
#include "DeckMixerRig.h"

#include "uBassFrame.h"

#include <cmath>
#include <gtest/gtest.h>

MixerRig::MixerRig(const TMixerSettings& settings) {
    TMixerHost& host = mixer.Host();
    host.LogError = [this](const QString& line) { log << line; };
    host.SongPlayed = [this](bool selectNext) {
        // The incoming deck's identity gets a trailing "+" when the next song was asked for.
        played << mixer.Incoming()->GetRecord().MP3GUID + (selectNext ? "+" : "");
        if (selectNext)
            mixer.Host().SelectNewSong();
    };
    host.SelectNewSong = [this] {
        ++selections;
        IPlayer* free = mixer.FreeDeck();
        // Nothing is loaded when the queue is empty, no deck is free or the free deck is not
        // armed, but the call is still counted.
        if (upcoming.empty() || !free || !free->GetArmed())
            return;
        // The record leaves the queue before loading and is freed at the end of the call, whether
        // or not the load succeeds.
        const std::unique_ptr<TRecordStruct> next = std::move(upcoming.front());
        upcoming.pop_front();
        int status = 0;
        mixer.LoadRecord(*next, QStringLiteral("SelectNewSong"), status);
        loadStatus.push_back(status);
        // Both decks are panned again after the load, as in loadOn, so each channel keeps one deck
        // alone.
        pan();
    };
    host.TransitionChanged = [this](bool running) {
        (running ? started : ended).push_back(rig.clock.nowFrames());
    };
    mixer.ApplySettings(settings);
    mixer.Attach(left);
    mixer.Attach(right);
}

MixerRig::~MixerRig() = default;

std::unique_ptr<TRecordStruct> MixerRig::song(double tone, int guid, int cue1, int fade1,
                                              int fadeType, double seconds) {
    QString error;
    // The fixture cache key is the tone and length in whole units: 440 Hz for 6 s gives
    // "mixer-440-6000".
    const QString name = QStringLiteral("mixer-%1-%2").arg(int(tone)).arg(int(seconds * 1000));
    const QString path = AudioFixtures::cachedFixture(
        name, AudioFixtures::Encoding::Wav,
        [&] { return AudioFixtures::tone(seconds, tone, 0.5, 48000); }, &error);
    EXPECT_FALSE(path.isEmpty()) << error.toStdString();
    auto record = std::make_unique<TRecordStruct>();
    fillRecord(*record, path, cue1, fade1);
    record->MP3GUID = songGuid(guid);
    record->Artist = QStringLiteral("Artist %1").arg(guid);
    record->Title = QStringLiteral("Title %1").arg(guid);
    record->FadeType1 = fadeType;
    return record;
}

void MixerRig::pan() {
    left.GetEngine()->SetPan(-100);
    right.GetEngine()->SetPan(100);
}

bool MixerRig::loadOn(PlayerDeck& deck, const TRecordStruct& record) {
    int status = 0;
    const bool ok = deck.LoadSong(record, status);
    pan();
    return ok;
}

double toneLevel(const MixerRig& r, int which, int64_t from, int64_t to, double hz) {
    const std::vector<float> x = r.rig.channel(which, from, to);
    // Radians per sample at 48 kHz; 440 Hz gives about 0.0576.
    const double w = 2.0 * M_PI * hz / 48000.0;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The filter's output, turned back to the window's own start: sum x[n] e^(-jwn).
    const size_t n = x.size();
    const double yr = s1 - std::cos(w) * s2;
    const double yi = std::sin(w) * s2;
    const double phase = -w * double(n - 1);
    const double c = yr * std::cos(phase) - yi * std::sin(phase);    // sum x cos(wn)
    const double s = -(yr * std::sin(phase) + yi * std::cos(phase)); // sum x sin(wn)
    // A window of a fraction of cycles: cos and sin are not orthogonal over it, so the sine's
    // two parts are solved from their cross products rather than read off the magnitude.
    double cc = 0.0, ss = 0.0, cs = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // Phases count from the window's first sample, matching c and s above.
        const double ci = std::cos(w * double(i)), si = std::sin(w * double(i));
        cc += ci * ci;
        ss += si * si;
        cs += ci * si;
    }
    const double det = cc * ss - cs * cs;
    // Cramer's rule on the 2x2 normal equations gives a as the cosine part and b as the sine part,
    // whose root-sum-square is the amplitude.
    const double a = (c * ss - s * cs) / det;
    const double b = (s * cc - c * cs) / det;
    return std::sqrt(a * a + b * b);
}
