// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The regional settings that number and date texts follow. Keys present in
// section [intl] of WIN.INI in the Windows directory win; every other key
// comes from the host locale (LC_NUMERIC for numbers, LC_TIME for date and
// time); in the C/POSIX locale the old system's defaults apply. As on the
// old system the separators are one character each (the first of the value;
// none when it is empty); the short date format and the time markers are
// taken whole.
struct IntlSettings {
    QString sThousand = QStringLiteral(",");    // thousands separator
    QString sDecimal = QStringLiteral(".");     // decimal separator
    QString sShortDate = QStringLiteral("m/d/yy");
    int iTLZero = 0;                            // 1: hours with a leading zero
    int iTime = 0;                              // 1: 24-hour clock
    QString s1159 = QStringLiteral("am");       // before noon
    QString s2359 = QStringLiteral("pm");       // from noon on
};

// Read on first use, then kept for the whole run.
const IntlSettings& RegionalSettings();
// Reads them again (tests change WINDIR and the locale settings).
void ReloadRegionalSettings();
