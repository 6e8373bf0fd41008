/*
 * Checks DurationText. Below an hour it shows minutes, seconds and hundredths (205470 ms gives
 * 03:25:47). From 3600000 ms it shows hours, minutes and seconds, and negative times give empty
 * text.
 */
#include "DurationText.h"

#include <gtest/gtest.h>

TEST(DurationText, MinutesBelowAnHourHoursFromOneHourNegativeEmpty) {
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {
        {205470, "03:25:47"},   {3725000, "01:02:05"},    {0, "00:00:00"}, {999, "00:00:99"},
        {3599999, "59:59:99"},  {3600000, "01:00:00"},    {-1, ""},        {-3600000, ""},
        {36000000, "10:00:00"}, {360000000, "100:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.ms).toStdString(), c.text) << c.ms;
}
