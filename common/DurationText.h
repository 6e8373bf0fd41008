// Milliseconds as the clock text shown on decks, lists and the remote clients.
#pragma once

#include <QString>
#include <cstdint>

// "hh:mm:ss" from one hour up, else "mm:ss:hh" (hundredths); empty for a negative value.
QString DurationText(int64_t ms);
