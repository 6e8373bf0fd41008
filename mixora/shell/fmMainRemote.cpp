// The main window's part of the TCP remote server: the server is made and freed as the
// settings are applied, and its commands act on the window's decks, wait list and selection.
// Where a command needs the mixer (NEXT's fade, the transition that holds dumps back, the
// mixer's own loading rules) the mixer fills the host's function.
#include "fmMain.h"
#include "fmPlayer.h"
#include "uIPRemoteControl.h"
#include "uIPRemoteSettings.h"
#include "uPlayerDeck.h"
#include "uRemoteWiring.h"
#include "uSelection.h"
#include "uWaitList.h"

void TfrmMain::ApplyIPRemoteSettings() {
    if (!FIPRemote) {
        TIPRemoteHost host;
        FillRemoteHost(
            host, FfrmLeft->Deck(), FfrmRight->Deck(), [this] { return FMixer.get(); },
            [this] { return FSelection.get(); });
        host.WaitListPaneOpen = [this] { return WaitListPaneOpen(); };
        host.WaitList = FWaitList.get();
        host.DatabaseFolder = FDatabaseFolder;
        FIPRemote = std::make_unique<TIPRemoteControl>(host);
    }
    FIPRemote->ApplySettings(IPRemoteSettings(Settings()));
}
