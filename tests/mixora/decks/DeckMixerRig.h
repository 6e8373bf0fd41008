// What the mixer tests share: the two decks on the offline rig, each panned to its own side
// so that a channel holds one deck alone, a mixer over them whose host notes what it was
// asked, songs of a single tone made at test time, and the tone's level in a stretch.
#pragma once

#include "PlayerDeckRig.h"
#include "uDeckMixer.h"

#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

// A deck whose tempo match is noted and always succeeds (the match itself is the pitch
// controls' business; here the songs share their tempo).
class MatchingDeck : public PlayerDeck {
public:
    using PlayerDeck::PlayerDeck;
    bool Match(double tempo, bool useIntro) override {
        matched.push_back(tempo);
        matchedIntro = useIntro;
        return true;
    }
    std::vector<double> matched;
    bool matchedIntro = false;
};

struct MixerRig {
    explicit MixerRig(const TMixerSettings& settings = {});
    ~MixerRig();

    // A song of `tone` Hz at half scale, `seconds` long, as a record with its points.
    static std::unique_ptr<TRecordStruct> song(double tone, int guid, int cue1, int fade1,
                                               int fadeType, double seconds = 6.0);
    // Loads record onto deck straight, panned to the deck's side.
    bool loadOn(PlayerDeck& deck, const TRecordStruct& record);
    void pan();

    PlayerRig rig;
    MatchingDeck left{0, rig.clock};
    MatchingDeck right{1, rig.clock};
    TDeckMixer mixer{left, right, rig.clock};
    // SongPlayed: the identity on air and whether the next song was asked for.
    QStringList played;
    QStringList log;
    int selections = 0;
    // Songs the selection hands out, in order, loaded through the mixer with "SelectNewSong".
    std::deque<std::unique_ptr<TRecordStruct>> upcoming;
    std::vector<int> loadStatus;
    // The frames at which transitions started and ended.
    std::vector<int64_t> started;
    std::vector<int64_t> ended;
};

// The amplitude of a `hz` sine in samples [from, to) of channel `which`, by a Goertzel
// filter; the window need not hold whole cycles.
double toneLevel(const MixerRig& rig, int which, int64_t from, int64_t to, double hz);

inline int64_t msFrames(double ms) {
    return int64_t(ms * 48.0 + 0.5);
}
