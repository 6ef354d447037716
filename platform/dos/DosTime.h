// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

#include <ctime>

// A host time stamp as DOS packs it: the date in the high word (years since
// 1980 in bits 9-15, month 5-8, day 0-4), the time in the low word (hours
// 11-15, minutes 5-10, seconds/2 0-4), in local time, clamped to
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
quint32 PackDosTime(time_t seconds);
