// The automatic DJ without a window: the two decks, the wait list, the play formats, the
// playlist the settings name, the next-song selection and the mixer, made from the program
// folder's settings over an open library, the way the main window makes them. The clock runs
// in real time (a sound card or the null output) or is driven by an offline render.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AudioClock;
class DeckNotifyTimer;
class IPlayer;
class IniFile;
class PlayerDeck;
class TAdsPlayListDataSet;
class TDeckMixer;
class TIPRemoteControl;
class TMixoraSettings;
class TPlayListTree;
class TPlayformats;
class TSongSearch;
class TSongSelection;
class TSqlExecutor;
class TWaitList;

// A song that went on air.
struct PlayoutSong {
    int64_t frame = 0; // the output frame it is first heard at
    QString guid;
    QString artist;
    QString title;
    QString transition; // how it came in: "Start", "Cut", "Fade", "Hold", ...
    QString text() const { return artist + QStringLiteral(" - ") + title; }
};

class PlayoutCore : public QObject {
    Q_OBJECT
public:
    // The shared output must be open (or installed) before; the decks play on it. now: the
    // moment for the selection's replay rules and the play history (render: the start of the
    // render plus the time rendered).
    PlayoutCore(TAdsPlayListDataSet& dataSet, const TMixoraSettings& settings, const IniFile& ini,
                const QString& databaseFolder, AudioClock& clock, std::function<QDateTime()> now,
                QObject* parent = nullptr);
    ~PlayoutCore() override;

    // Starts the automatic DJ: the first song is chosen, loaded and started at once.
    void start();
    // The mix is ending (the output fades it out): no further song starts.
    void endMix();
    // Ends the playout: a song that came in and whose play is not recorded yet is recorded,
    // and the mixer lets go of the decks.
    void stop();
    // The TCP remote server as the settings ask for it ([Controllers] IPRemote...), over the
    // decks, the mixer and the selection; without a window the wait list's pane counts as
    // closed, so LOAD cues a song on the free deck. Real-time playout only.
    void startRemote(const TMixoraSettings& settings);
    TIPRemoteControl* remote() const { return m_remote.get(); }

    // The song on air now; null before the first one.
    const PlayoutSong* onAir() const { return m_onAir.guid.isEmpty() ? nullptr : &m_onAir; }
    // Every song that went on air, in order.
    std::function<void(const PlayoutSong& song)> songStarted;

    PlayerDeck& left() { return *m_left; }
    PlayerDeck& right() { return *m_right; }
    TDeckMixer& mixer() { return *m_mixer; }
    TSongSelection& selection() { return *m_selection; }

private:
    void songOnAir(IPlayer* deck);

    TAdsPlayListDataSet& m_dataSet;
    AudioClock& m_clock;
    std::unique_ptr<TSqlExecutor> m_executor;
    std::unique_ptr<TPlayformats> m_playformats;
    std::unique_ptr<TPlayListTree> m_tree;
    std::unique_ptr<TSongSearch> m_search;
    std::unique_ptr<TWaitList> m_waitList;
    std::unique_ptr<PlayerDeck> m_left;
    std::unique_ptr<PlayerDeck> m_right;
    std::unique_ptr<DeckNotifyTimer> m_notify;
    std::unique_ptr<TSongSelection> m_selection;
    std::unique_ptr<TDeckMixer> m_mixer;
    std::unique_ptr<TIPRemoteControl> m_remote;
    QString m_databaseFolder;
    QString m_playListID;
    QString m_playListFilter;
    bool m_usePlayformat = true;
    QString m_status;
    PlayoutSong m_onAir;
    bool m_ending = false;
};
