// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DosTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Checks that PackDosTime turns seconds since the epoch into a packed local DOS date and time,
// held to the range 1980 to 2107. Each test first sets its zone through TimeZone, whose destructor
// puts TZ back so that later tests are unaffected. The expected values come from Packed, which
// does no range check of its own.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Keeps an unset TZ apart from one set to an empty text, so the destructor knows whether
        // to set or remove it.
        had_ = old != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (had_)
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

constexpr quint32 Packed(int y, int mo, int d, int h, int mi, int s)
{
    // The date fills the high 16 bits, the time the low 16 with seconds in units of two:
    // 1996-12-01 13:45:30 gives 0x2181 and 0x6DAF, so 0x21816DAF.
    return (quint32(y - 1980) << 9 | quint32(mo) << 5 | quint32(d)) << 16
           | (quint32(h) << 11 | quint32(mi) << 5 | quint32(s / 2));
}
}

TEST(DosTime, PacksLocalTimeAndClampsToTheDosRange)
{
    // With no offset from UTC, the edges of the range can be written directly as epoch seconds.
    const TimeZone utc("UTC0");
    struct Case {
        time_t seconds;
        quint32 packed;
    } cases[] = {
        {315532800, Packed(1980, 1, 1, 0, 0, 0)},          // the first DOS second
        {0, Packed(1980, 1, 1, 0, 0, 0)},                  // 1970: before the range
        {-86400, Packed(1980, 1, 1, 0, 0, 0)},
        {849398400 + 13 * 3600 + 45 * 60 + 31, Packed(1996, 12, 1, 13, 45, 30)}, // odd seconds round down
        {951782400, Packed(2000, 2, 29, 0, 0, 0)},
        {4354819198, Packed(2107, 12, 31, 23, 59, 58)},    // the last DOS second
        {4354819199, Packed(2107, 12, 31, 23, 59, 58)},
        {4354819200, Packed(2107, 12, 31, 23, 59, 58)},    // 2108: beyond the range
        {253402300799, Packed(2107, 12, 31, 23, 59, 58)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackDosTime(c.seconds), c.packed) << c.seconds;
}

TEST(DosTime, UsesTheLocalZone)
{
    const TimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    // 1996-12-01 23:30 UTC is already the 2nd in Berlin; summer adds two hours.
    EXPECT_EQ(PackDosTime(849398400 + 23 * 3600 + 30 * 60), Packed(1996, 12, 2, 0, 30, 0));
    EXPECT_EQ(PackDosTime(836179200 + 12 * 3600), Packed(1996, 7, 1, 14, 0, 0));
    // 1979-12-31 23:30 UTC is 1980 in Berlin, and in range there.
    EXPECT_EQ(PackDosTime(315532800 - 1800), Packed(1980, 1, 1, 0, 30, 0));
}
