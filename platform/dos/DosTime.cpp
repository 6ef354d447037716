// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DosTime.h"

namespace {
// The caller must keep the year within 1980 to 2107, as the year field has 7 bits. 1980-01-01
// 00:00:00 gives 0x00210000.
constexpr quint32 Pack(int year, int month, int day, int hour, int minute, int second)
{
    const quint32 date = quint32(year - 1980) << 9 | quint32(month) << 5 | quint32(day);
    const quint32 time = quint32(hour) << 11 | quint32(minute) << 5 | quint32(second / 2);
    return date << 16 | time;
}
}

quint32 PackDosTime(time_t seconds)
{
    struct tm local;
    // A time that localtime_r cannot convert gets the earliest stamp, like a year before 1980.
    if (!localtime_r(&seconds, &local))
        return Pack(1980, 1, 1, 0, 0, 0);
    const int year = local.tm_year + 1900;
    if (year < 1980)
        return Pack(1980, 1, 1, 0, 0, 0);
    if (year > 2107)
        return Pack(2107, 12, 31, 23, 59, 58);
    // A leap second is the last second DOS can hold.
    return Pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, qMin(local.tm_sec, 59));
}
