// IPlayer: what the mixer, the keyboard, the DJ console, the remote controls and the cue
// editor reach a player through. The two decks implement it (PlayerDeck), and so does the
// jingle player. Positions are whole milliseconds of the song, -1 meaning not set.
#pragma once

#include <QString>

class TBassFrame;
class TRecordStruct;

class IPlayer {
public:
    virtual ~IPlayer() = default;

    virtual TBassFrame* GetEngine() = 0;
    virtual bool GetLocked() const = 0;
    virtual void SetLocked(bool locked) = 0;
    // The player's own copy of its song; SetRecord copies with Assign.
    virtual TRecordStruct& GetRecord() = 0;
    virtual void SetRecord(const TRecordStruct& record) = 0;
    // Armed: OnPrepareNext is raised once, 30 s before the fade point.
    virtual bool GetArmed() const = 0;
    virtual void SetArmed(bool armed) = 0;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int index) = 0;
    // The cue of the selected cue set.
    virtual int GetCue() const = 0;
    virtual void SetCue(int ms) = 0;
    virtual int GetFadeSpeed() const = 0;
    virtual void SetFadeSpeed(int speed) = 0;
    // The fade point of the selected cue set; setting it moves the mix point.
    virtual int GetFade() const = 0;
    virtual void SetFade(int ms) = 0;
    // The fade type of the selected set for editing: -1 reads as 3 and 3 is stored as -1.
    virtual int GetFadeTypeForEdit() const = 0;
    virtual void SetFadeTypeForEdit(int type) = 0;
    // 1 or 2: which cue/fade pair of the record is in use.
    virtual int GetCueSet() const = 0;
    virtual void SetCueSet(int set) = 0;
    // The fade type of the selected set for mixing: 3 ("Huidig") reads as 1.
    virtual int GetFadeType() const = 0;
    virtual void SetFadeType(int type) = 0;
    virtual void CueIfStopped() = 0;
    // The record's points; Cue2 and Fade2 read -1 when they equal the first pair.
    virtual int GetCue1() const = 0;
    virtual int GetCue2() const = 0;
    virtual int GetFade1() const = 0;
    virtual int GetFade2() const = 0;
    virtual int GetFadeType1() const = 0;
    virtual int GetFadeType2() const = 0;
    // Loads a copy of record. status: 2 the song has no length (not loaded), 4 the player
    // is busy (playing or loading); 0 when loaded.
    virtual bool LoadSong(const TRecordStruct& record, int& status) = 0;
    // Points changed and not saved yet.
    virtual bool GetCue1Mark() const = 0;
    virtual bool GetCue2Mark() const = 0;
    virtual bool GetFade1Mark() const = 0;
    virtual bool GetFade2Mark() const = 0;
    virtual void SetCue1Mark(bool mark) = 0;
    virtual void SetCue2Mark(bool mark) = 0;
    virtual void SetFade1Mark(bool mark) = 0;
    virtual void SetFade2Mark(bool mark) = 0;
    virtual void ClearMarks() = 0;
    virtual bool GetQuiet() const = 0;
    virtual int GetBreakEnd() const = 0;
    virtual int GetBreakFade() const = 0;
    virtual int GetBreakStart() const = 0;
    virtual int GetIntroEnd() const = 0;
    virtual int GetIntroStart() const = 0;
    virtual double GetLoopBeats() const = 0;
    // While set, no OnCueChanged is raised.
    virtual void SetQuiet(bool quiet) = 0;
    // An empty slot the interface has always had: no effect, returns 0.
    virtual int Reserved() { return 0; }
    // The pitch text in red (the song loaded last) or in the normal colour.
    virtual void SetHighlight(bool highlight) = 0;
    virtual void PlayPause() = 0;
    virtual void StopSong() = 0;
    virtual void ShowSearching() = 0;
    virtual void ShowNoMoreSongs() = 0;
    virtual bool GetMixDone() const = 0;
    virtual int GetLoopEnd() const = 0;
    virtual bool GetLooping() const = 0;
    virtual QString GetLoopName() const = 0;
    virtual int GetLoopStart() const = 0;
    virtual int GetMixMode() const = 0;
    // Matches the tempo to another: `tempo` 0 takes the other deck's BPM. True when done.
    virtual bool Match(double tempo = 0.0, bool useIntro = false) = 0;
    virtual void SetBreakEnd(int ms) = 0;
    virtual void SetBreakFade(int ms) = 0;
    virtual void SetBreakStart(int ms) = 0;
    virtual void SetIntroEnd(int ms) = 0;
    virtual void SetIntroStart(int ms) = 0;
    virtual void SetLoopBeats(double beats) = 0;
    virtual void SetMixDone(bool done) = 0;
    virtual void SetLoopEnd(int ms) = 0;
    virtual void SetLooping(bool looping) = 0;
    virtual void SetLoopName(const QString& name) = 0;
    virtual void SetLoopStart(int ms) = 0;
    virtual void SetMixMode(int mode) = 0;

    // The brake as the mixer and the remote controls see it: its mode (0 none, 1 short,
    // 2 long) and whether it is slowing the song down now. Players without one say 0/false.
    virtual int GetBrakeMode() const { return 0; }
    virtual bool GetBraking() const { return false; }
    // The pitch as a fraction (0.08 for +8 %), as the tempo match of the other deck reads it.
    virtual double GetPitchFraction() const { return 0.0; }
};
