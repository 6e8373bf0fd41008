/*
 * Formats a millisecond count as three two-digit clock fields: hours, minutes and seconds from one
 * hour up, and minutes, seconds and hundredths below that.
 */
#include "DurationText.h"

QString DurationText(int64_t ms) {
    if (ms < 0)
        return {};
    // Integer division truncates, so 3723999 ms is 3723 s, which is 1 h 2 min 3 s, printed as
    // "01:02:03".
    const int64_t totalSeconds = ms / 1000;
    const int64_t hours = totalSeconds / 3600;
    const int64_t minutes = (totalSeconds / 60) % 60;
    const int64_t seconds = totalSeconds % 60;
    if (hours >= 1)
        return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                                 static_cast<long long>(minutes), static_cast<long long>(seconds));
    // Below an hour, 83456 ms gives 1 min, 23 s and 45 hundredths, printed as "01:23:45". %.2lld
    // pads each field with zeros to two digits.
    const int64_t hundredths = (ms % 1000) / 10;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(totalSeconds / 60),
                             static_cast<long long>(seconds), static_cast<long long>(hundredths));
}
