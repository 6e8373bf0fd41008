// The remote server, the mixer and the selection told of each other: the same way in the
// main window and in the playout without a window.
#pragma once

#include <functional>

class PlayerDeck;
class TDeckMixer;
class TIPRemoteControl;
class TSongSelection;
struct TIPRemoteHost;
struct TMixerHost;

// The mixer's announcements (now, next, loading, a started song) reach the server when there
// is one; while a transition runs the decks' peak computations wait, and the server's song
// lists go on when it ends.
void ConnectMixerToRemote(TMixerHost& host, std::function<TIPRemoteControl*()> remote,
                          PlayerDeck& left, PlayerDeck& right);

// The server's commands on the decks, the mixer and the selection. Loading goes through the
// selection's loading (the mixer's rules) when it has one. The caller adds the wait list,
// its pane and the database folder.
void FillRemoteHost(TIPRemoteHost& host, PlayerDeck& left, PlayerDeck& right,
                    std::function<TDeckMixer*()> mixer, std::function<TSongSelection*()> selection);
