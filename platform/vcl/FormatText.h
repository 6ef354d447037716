// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QString>

// Number and date texts after the regional settings.

// A number after a picture such as "#,###,###,##0": "0" a digit that is
// always shown, "#" a digit shown only where the number has one, "," in the
// integer part groups the digits by three with the regional thousands
// separator, "." the regional decimal point. The number is rounded half away
// from zero to the picture's decimals; the integer part has as many digits
// as it needs. Up to three sections, "positive;negative;zero" (the negative
// one without a minus sign). Text before and after the digits is copied,
// quoted in ' or " where it would otherwise count. Raises Exception for a
// picture with text between its digits or with an exponent.
QString FormatFloat(const QString& format, double value);

// Decimal digits, a minus sign for negative numbers, no separators.
QString IntToStr(qint64 value);
// The same digits with `after` behind them, made as one text: a search
// sets its count text once per hit.
QString IntToStr(qint64 value, QStringView after);

// The default date-and-time text: the date in the regional short date
// format, then, unless the time of day is 00:00:00, a blank and the time in
// the long time format (hours with or without a leading zero, ":mm:ss",
// then on the 12-hour clock a blank and the morning or afternoon text).
// Empty for an invalid date.
QString DateTimeToStr(const QDateTime& dateTime);

// A packed DOS date and time stamp (date in the high word, time in the low
// word) as local date and time; invalid when the stamp holds no valid date
// or time.
QDateTime FileDateToDateTime(quint32 packed);
