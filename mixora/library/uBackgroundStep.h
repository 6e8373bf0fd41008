// One step of database work run on a worker thread while the GUI thread keeps processing
// its events, so the window stays responsive; or run directly when steps are not threaded.
#pragma once

#include <functional>

// Waits (processing events) until busy is clear, then runs work. Threaded: busy is set while
// a worker runs work and cleared by the worker's end on the GUI thread; the call returns
// once it has ended. Not threaded: events are processed just before and after work runs on
// the calling thread. An exception thrown by work is thrown again to the caller.
// Steps that arrive while another one runs wait their turn; none is dropped.
void RunBackgroundStep(bool threaded, bool& busy, const std::function<void()>& work);

// Processes events until waitWhile() is false.
void WaitForTurn(const std::function<bool()>& waitWhile);
