// How the settings become the decks' and the automatic selection's own settings, and how a
// deck's engine is put on its output: one rule for the main window and for the automatic DJ
// without a window.
#pragma once

#include "uDeckMixer.h"
#include "uPlayerDeck.h"
#include "uSelection.h"
#include "uWaitList.h"

class TAdsPlayListDataSet;
class TMixoraSettings;
class TPlayListTree;

DeckSettings DeckSettingsFrom(const TMixoraSettings& s);
TSelectionSettings SelectionSettingsFrom(const TMixoraSettings& s);
TWaitListSettings WaitListSettingsFrom(const TMixoraSettings& s);
TMixerSettings MixerSettingsFrom(const TMixoraSettings& s);

// A song file that could not be played is marked not available: the file alone; its missing
// folders are marked by the file commands' own check.
void MarkFileUnavailable(TAdsPlayListDataSet& dataSet, const QString& fileName);

// The selection's question for a playlist of the tree by its ID; false when there is none.
bool FindSelectionPlaylist(const TPlayListTree* tree, const QString& id, TSelectionPlaylist& list);

// What a deck engine plays on: the speaker pair of its own and of its monitor, its pan
// setting ("LeftPan", "RightPan", "SamplesPan"), whether its device is opened with every
// speaker, and whether the decks' speakers are assigned at all.
struct TDeckOutput {
    bool forceSpeakers = false;
    bool assignSpeakers = false;
    int mainSpeaker = 0;
    int monitorSpeaker = 0;
    const char* pan = "LeftPan";
};

// The outputs of the left and the right deck and of the hidden measuring deck (on the
// samples' pair); every deck plays on the left deck's sound card.
TDeckOutput LeftDeckOutput(const TMixoraSettings& s);
TDeckOutput RightDeckOutput(const TMixoraSettings& s);
TDeckOutput MeasureDeckOutput(const TMixoraSettings& s);

// Puts the deck's engine on the shared output (opening it when it is not open yet) with the
// buffer, monitor offsets, speakers and pan of the settings.
void SetUpDeckEngine(PlayerDeck& deck, const TMixoraSettings& s, const TDeckOutput& out);
