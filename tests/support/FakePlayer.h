// A deck stand-in for the selection: it keeps a song, the armed and lock flags and what it was
// asked to show; the engine side answers nothing.
#pragma once

#include "uMixoraInterface.h"
#include "uRecordStruct.h"

#include <QStringList>

// Keeps only a song record, the armed and locked flags and a log of shown messages. Every other
// getter returns a fixed value and every other setter or action does nothing, so a test sees only
// what the code under test loads, arms, locks or shows.
class FakePlayer : public IPlayer {
public:
    // No engine is ever provided: this always returns null.
    TBassFrame* GetEngine() override { return nullptr; }
    bool GetLocked() const override { return locked; }
    void SetLocked(bool value) override { locked = value; }
    TRecordStruct& GetRecord() override { return record; }
    // Copies into the existing record with Assign, so a reference taken earlier from GetRecord
    // still points at the current song.
    void SetRecord(const TRecordStruct& source) override { record.Assign(source); }
    bool GetArmed() const override { return armed; }
    void SetArmed(bool value) override { armed = value; }
    int GetIndex() const override { return 0; }
    void SetIndex(int) override {}
    int GetCue() const override { return -1; }
    void SetCue(int) override {}
    int GetFadeSpeed() const override { return 0; }
    void SetFadeSpeed(int) override {}
    int GetFade() const override { return -1; }
    void SetFade(int) override {}
    int GetFadeTypeForEdit() const override { return 0; }
    void SetFadeTypeForEdit(int) override {}
    int GetCueSet() const override { return 1; }
    void SetCueSet(int) override {}
    int GetFadeType() const override { return 0; }
    void SetFadeType(int) override {}
    void CueIfStopped() override {}
    int GetCue1() const override { return -1; }
    int GetCue2() const override { return -1; }
    int GetFade1() const override { return -1; }
    int GetFade2() const override { return -1; }
    int GetFadeType1() const override { return 0; }
    int GetFadeType2() const override { return 0; }
    // Loading never fails: the song is copied the same way as in SetRecord, and status is set to 0
    // before returning true.
    bool LoadSong(const TRecordStruct& source, int& status) override {
        record.Assign(source);
        status = 0;
        return true;
    }
    bool GetCue1Mark() const override { return false; }
    bool GetCue2Mark() const override { return false; }
    bool GetFade1Mark() const override { return false; }
    bool GetFade2Mark() const override { return false; }
    void SetCue1Mark(bool) override {}
    void SetCue2Mark(bool) override {}
    void SetFade1Mark(bool) override {}
    void SetFade2Mark(bool) override {}
    void ClearMarks() override {}
    bool GetQuiet() const override { return false; }
    int GetBreakEnd() const override { return -1; }
    int GetBreakFade() const override { return -1; }
    int GetBreakStart() const override { return -1; }
    int GetIntroEnd() const override { return -1; }
    int GetIntroStart() const override { return -1; }
    double GetLoopBeats() const override { return 0; }
    void SetQuiet(bool) override {}
    void SetHighlight(bool) override {}
    void PlayPause() override {}
    void StopSong() override {}
    // Messages are added to shown in call order, so a test can check what was displayed and in
    // what sequence.
    void ShowSearching() override { shown << QStringLiteral("Searching database..."); }
    // Besides logging the message, this sets the record's MP3GUID to "-1", which a test can read
    // back through GetRecord.
    void ShowNoMoreSongs() override {
        shown << QStringLiteral("No more playable records available");
        record.MP3GUID = QStringLiteral("-1");
    }
    bool GetMixDone() const override { return false; }
    int GetLoopEnd() const override { return -1; }
    bool GetLooping() const override { return false; }
    QString GetLoopName() const override { return {}; }
    int GetLoopStart() const override { return -1; }
    int GetMixMode() const override { return 0; }
    // Never reports a match, whatever arguments are passed.
    bool Match(double, bool) override { return false; }
    void SetBreakEnd(int) override {}
    void SetBreakFade(int) override {}
    void SetBreakStart(int) override {}
    void SetIntroEnd(int) override {}
    void SetIntroStart(int) override {}
    void SetLoopBeats(double) override {}
    void SetMixDone(bool) override {}
    void SetLoopEnd(int) override {}
    void SetLooping(bool) override {}
    void SetLoopName(const QString&) override {}
    void SetLoopStart(int) override {}
    void SetMixMode(int) override {}

    // Owned by the fake: GetRecord hands out a reference to this object, and SetRecord and
    // LoadSong overwrite it in place.
    TRecordStruct record;
    // Both flags start false and change only through SetArmed and SetLocked.
    bool armed = false;
    bool locked = false;
    // The class never clears this list, so a test that reuses the player sees the earlier messages
    // first.
    QStringList shown;
};
