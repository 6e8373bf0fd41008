/*
 * Derives the main window's mode flags and shortcuts from the four mode settings, with the
 * settings overload only reading the keys.
 */
#include "uModes.h"

#include "uSettings.h"

TModeState ComputeModes(bool adminMode, bool destructiveMode, bool expertMode,
                        bool alwaysMarkForDelete) {
    TModeState m;
    m.AdminItems = adminMode;
    // AlwaysMarkForDelete grants the delete items without the rest of administrator mode.
    m.DeleteFromPlaylist = adminMode || alwaysMarkForDelete;
    m.DeleteFromPlaylistShortCut = adminMode ? QStringLiteral("Ctrl+Del") : QString();
    m.MarkForDeletion = adminMode || alwaysMarkForDelete || destructiveMode;
    // The shortcut is given only in destructive mode, even when the item is shown for another
    // reason.
    m.MarkForDeletionShortCut = destructiveMode ? QStringLiteral("Shift+Ctrl+Del") : QString();
    // The records menu is shown whenever at least one of its two items is.
    m.RecordsMenu = m.DeleteFromPlaylist || m.MarkForDeletion;
    m.DestructiveItems = destructiveMode;
    m.Expert = expertMode;
    return m;
}

TModeState ComputeModes(const TMixoraSettings& s) {
    return ComputeModes(
        s.Bool(QStringLiteral("AdminMode")), s.Bool(QStringLiteral("DestructiveMode")),
        s.Bool(QStringLiteral("ExpertMode")), s.Bool(QStringLiteral("AlwaysMarkForDelete")));
}
