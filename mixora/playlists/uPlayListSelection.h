// Choosing a playlist: what the rest of the main window sees of the chosen list (its filter,
// its identity when it is a membership list, the commands it allows), and whether the song cued
// on the free deck has to make room for one of the new list.
#pragma once

#include <QString>
#include <functional>

class IWaitListDeck;
class TPlayListNode;
class TPlayListTree;
class TRecordStruct;

// The chosen list as the main window keeps it.
struct TPlayListChoice {
    bool HasNode = false;
    QString Filter;             // CurrentPlayListFilter
    QString ID;                 // CurrentPlayListID: a membership list's identity, else empty
    bool UsePlayformat = true;  // the automatic selection applies the play format
    bool SkipPlaylist = false;  // handed to the play format editor
    QString PathName;           // the node's full path name
    bool OffLine = false;       // "Off-Line records"
    bool DeletedList = false;   // the filter is "Deleted = TRUE"
    bool ImportEnabled = false; // "Import Mixora playlist": a membership list
    bool DeleteEnabled = false; // "Delete from playlist", "Delete all from playlist"
    bool OrderVisible = false;  // the sort button "Order"
    QString StatusText;         // the status pane: "Playlist : <path>"
};

// The choice a node makes (null: nothing chosen, an empty filter).
TPlayListChoice PlayListChoice(const TPlayListTree& tree, const TPlayListNode* node);

// What replacing the cued song needs of the main window. Every function may be left empty
// (then: no decks at all, automatic mode off, nothing in progress).
struct TCuedSongHost {
    std::function<IWaitListDeck*()> FreeDeck;
    std::function<bool()> AutoPilot;
    std::function<bool()> DelayedSelect; // "Delayed select" (DelayedAutoPiloy)
    std::function<bool()> LoadInProgress;
    // The new filter applied to the song grid (quick search set aside): whether it holds the
    // song.
    std::function<bool(const QString& guid)> InNewList;
    // The artist and title leave the recently played lists, so the selection may take them.
    std::function<void(const TRecordStruct& song)> ForgetRecent;
    // SelectNextSong with the wait list; MP3GUID "-1" when nothing was found.
    std::function<void(TRecordStruct& record)> SelectNextSong;
    // A weaver song is due (only asked for a list that uses the play format).
    std::function<bool()> WeaverDue;
    // Loads a song into the jingle player with a load reason.
    std::function<bool(const TRecordStruct& record, const QString& reason)> LoadJingle;
    // "Deleted records" was chosen: the "Mark for deletion from disk" action is looked at again.
    std::function<void()> UpdateMarkForDeletion;
};

enum class TCuedSongOutcome {
    Untouched,  // no decks, automatic mode off, "Off-Line records", or "Deleted records"
    NoFreeDeck, // logged
    Kept,       // locked, from the wait list, delayed selection, a load running, or in the list
    Replaced,
    NotReplaced // three selections loaded nothing
};

// After a list was chosen in automatic mode: the song cued on the free deck is replaced by one
// of the new list unless it may stay (see TCuedSongOutcome).
TCuedSongOutcome ReplaceCuedSong(const TPlayListChoice& choice, const TCuedSongHost& host);
