// Lets the event loop run until a condition holds or the time is up; the condition's
// final value is returned. For tests that wait on timers, sockets or windows.
#pragma once

#include <functional>

bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000);
