// The three modes that widen what the user may do (administrator, destructive, expert) turned
// into what the main window enables, shows and gives a shortcut.
#pragma once

#include <QString>

class TMixoraSettings;

struct TModeState {
    // Administrator items: the "File" and "Import/Export" menus, "Delete from selected
    // playlist", "Mass Tagger" and the playlist tree's delete item.
    bool AdminItems = false;
    bool DeleteFromPlaylist = false; // also "Delete all from playlist"
    QString DeleteFromPlaylistShortCut;
    bool MarkForDeletion = false; // "Mark for deletion from disk"
    QString MarkForDeletionShortCut;
    bool RecordsMenu = false;
    // The "Tools" menu and the playlist tree's list of deleted records.
    bool DestructiveItems = false;
    // Wave file actions, look-up grid and playlist items, drag panel, "Auto DJ", the decks'
    // master-tune item and EQ label; several confirmations are skipped in expert mode.
    bool Expert = false;
    bool operator==(const TModeState&) const = default;
};

TModeState ComputeModes(bool adminMode, bool destructiveMode, bool expertMode,
                        bool alwaysMarkForDelete);
TModeState ComputeModes(const TMixoraSettings& settings);
