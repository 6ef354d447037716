// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/FormatText.h"

#include "platform/rtl/Exception.h"
#include "platform/win/Regional.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// One section of a number picture.
struct Picture {
    // The literal text around the digits, without its quotes. A section without any digit place,
    // comma or point puts all of its text into the prefix.
    QString prefix, suffix;
    // Set by 0 or # only. While it is false, Render writes the literals and leaves the number out.
    bool hasDigits = false;
    bool grouping = false;
    int minInt = 0;  // digits always shown before the decimal point
    int minFrac = 0; // decimals always shown
    int maxFrac = 0; // decimals shown at most
};

Exception BadPicture(const QString& format)
{
    return Exception(QStringLiteral("Das Format '%1' ist ungültig").arg(format));
}

// Splits at semicolons outside quotes, so 0;'a;b' gives two sections. The quotes stay in the
// sections because ParsePicture needs them to tell literals from digit places. There is at least
// one section, possibly empty, so callers may read the first without a test.
QStringList SplitSections(const QString& format)
{
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections.append(QString());
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// Reads one section from left to right, moving from prefix to digits to suffix and not back.
// "#,##0.00" gives grouping, minInt 1, minFrac 2 and maxFrac 2. The whole format is passed along
// only for the error message.
Picture ParsePicture(const QString& section, const QString& format)
{
    Picture picture;
    enum { Before, Inside, After } where = Before;
    bool inFraction = false;
    bool seenZero = false;
    auto literal = [&](const QString& text) {
        if (where == Before)
            picture.prefix += text;
        else {
            where = After;
            picture.suffix += text;
        }
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = section.indexOf(c, i + 1);
            // A quote without its partner takes the rest of the section.
            literal(section.mid(i + 1, close < 0 ? -1 : close - i - 1));
            i = close < 0 ? section.size() : close;
            continue;
        }
        const bool digit = c == QLatin1Char('0') || c == QLatin1Char('#');
        if (digit || c == QLatin1Char(',') || c == QLatin1Char('.')) {
            // Digit places may not resume after a literal: "0 0" is refused, because the blank has
            // already begun the suffix.
            if (where == After)
                throw BadPicture(format);
            where = Inside;
            if (c == QLatin1Char('.')) {
                inFraction = true;
            } else if (c == QLatin1Char(',')) {
                if (!inFraction)
                    picture.grouping = true;
            } else if (inFraction) {
                ++picture.maxFrac;
                // The last 0 decides, including any # before it: "0.0#0" always shows three
                // decimals.
                if (c == QLatin1Char('0'))
                    picture.minFrac = picture.maxFrac;
            } else {
                // From the first 0 on, each place counts as required, even a #: "0##" needs three
                // digits, "##0" one.
                seenZero = seenZero || c == QLatin1Char('0');
                if (seenZero)
                    ++picture.minInt;
            }
            picture.hasDigits = picture.hasDigits || digit;
            continue;
        }
        // An exponent picture is refused; an E not followed by a sign is ordinary text.
        if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < section.size()
            && (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-')))
            throw BadPicture(format);
        literal(QString(c));
    }
    return picture;
}

// The magnitude rounded half away from zero to the given decimals, as
// integer and fraction digits (no leading zeros in the integer part).
struct Digits {
    QString integer, fraction;
    // Works on the rounded digits, so 0.004 at two decimals counts as zero. Empty digits do too.
    bool isZero() const
    {
        for (QChar c : integer + fraction) {
            if (c != QLatin1Char('0'))
                return false;
        }
        return true;
    }
};

// Expects a finite value that is not negative; FormatFloat deals with the sign, NAN and INF
// beforehand. The fraction may come back shorter than the requested decimals, as Render does the
// padding.
Digits RoundedDigits(double magnitude, int decimals)
{
    // The shortest text that reads back as the same double: the number as
    // it was meant, so 0.285 rounds up like the decimal it stands for.
    const QString text = QString::number(magnitude, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    Digits digits{point < 0 ? text : text.left(point), point < 0 ? QString() : text.mid(point + 1)};
    if (digits.fraction.size() > decimals) {
        const bool up = digits.fraction[decimals] >= QLatin1Char('5');
        digits.fraction.truncate(decimals);
        if (up) {
            // Integer and fraction are joined so that a carry can cross the point. 9.996 at two
            // decimals: "999" turns into "000", a 1 goes in front, and "1000" is split into "10"
            // and "00".
            QString all = digits.integer + digits.fraction;
            qsizetype i = all.size() - 1;
            for (; i >= 0 && all[i] == QLatin1Char('9'); --i)
                all[i] = QLatin1Char('0');
            if (i >= 0)
                all[i] = QChar(all[i].unicode() + 1);
            else
                all.prepend(QLatin1Char('1'));
            digits.integer = all.left(all.size() - decimals);
            digits.fraction = all.right(decimals);
        }
    }
    // A value below 1 is left with no integer digits, so the picture's minInt alone decides
    // whether a leading 0 appears.
    while (!digits.integer.isEmpty() && digits.integer.front() == QLatin1Char('0'))
        digits.integer.remove(0, 1);
    return digits;
}

QString Render(const Picture& picture, const Digits& digits)
{
    if (!picture.hasDigits)
        return picture.prefix + picture.suffix;
    const IntlSettings& regional = RegionalSettings();
    QString integer = digits.integer;
    // Padding comes before grouping so that added zeros are grouped too: 7 under "0,000" becomes
    // 0007, then 0, separator, 007.
    if (integer.size() < picture.minInt)
        integer = QString(picture.minInt - integer.size(), QLatin1Char('0')) + integer;
    if (picture.grouping) {
        // Works from the right, so an insertion does not shift the positions still to come: for
        // 1234567 they are 4 and then 1.
        for (qsizetype at = integer.size() - 3; at > 0; at -= 3)
            integer.insert(at, regional.sThousand);
    }
    QString fraction = digits.fraction;
    // Drops zeros in optional places. 1.996 under "0.##" rounds to 2 and "00", loses both zeros
    // and is written as 2 without a decimal separator.
    while (fraction.size() > picture.minFrac && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() < picture.minFrac)
        fraction += QString(picture.minFrac - fraction.size(), QLatin1Char('0'));
    QString text = picture.prefix + integer;
    if (!fraction.isEmpty())
        text += regional.sDecimal + fraction;
    return text + picture.suffix;
}

// The date after a short date format: d, dd, m, mm, yy, yyyy (any case),
// text in quotes as it stands, everything else copied.
QString FormatDate(const QString& format, const QDate& date)
{
    QString text;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = format.indexOf(c, i + 1);
            text += format.mid(i + 1, close < 0 ? -1 : close - i - 1);
            i = close < 0 ? format.size() : close + 1;
            continue;
        }
        const QChar lower = c.toLower();
        qsizetype run = 1;
        // A run ignores case, so "dD" counts as two places.
        while (i + run < format.size() && format[i + run].toLower() == lower)
            ++run;
        if (lower == QLatin1Char('d') || lower == QLatin1Char('m')) {
            const int value = lower == QLatin1Char('d') ? date.day() : date.month();
            text += run >= 2 ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')) : QString::number(value);
        } else if (lower == QLatin1Char('y')) {
            // Three or more letters give the four-digit year, fewer the last two digits: 2005
            // becomes 05.
            if (run >= 3)
                text += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            else
                text += QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
        } else {
            text += QString(run, c);
        }
        i += run;
    }
    return text;
}

QString FormatLongTime(const QTime& time)
{
    const IntlSettings& regional = RegionalSettings();
    int hour = time.hour();
    // On the 12-hour clock 0 becomes 12 and 13 becomes 1.
    if (regional.iTime != 1) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    QString text = regional.iTLZero == 1 ? QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')) : QString::number(hour);
    text += QStringLiteral(":%1:%2").arg(time.minute(), 2, 10, QLatin1Char('0')).arg(time.second(), 2, 10, QLatin1Char('0'));
    if (regional.iTime != 1) {
        // Uses the original hour, since the reduced one no longer tells morning from afternoon.
        const QString& marker = time.hour() < 12 ? regional.s1159 : regional.s2359;
        if (!marker.isEmpty())
            text += QLatin1Char(' ') + marker;
    }
    return text;
}

} // namespace

QString FormatFloat(const QString& format, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const QStringList sections = SplitSections(format);
    // Negative zero counts as positive here.
    const bool negative = std::signbit(value) && value != 0;
    // A negative section brings its own sign, so no minus is added: -5 under "0;(0)" gives (5). An
    // empty second section falls back to the first.
    const bool negativeSection = negative && sections.size() >= 2 && !sections[1].isEmpty();
    Picture picture = ParsePicture(negativeSection ? sections[1] : sections[0], format);
    if (!picture.hasDigits && format.isEmpty()) {
        // No picture at all: the shortest text of the number.
        picture.hasDigits = true;
        picture.maxFrac = 15;
    }
    const Digits digits = RoundedDigits(std::fabs(value), picture.maxFrac);
    // Decided after rounding: 0.3 under "0;;'none'" gives none. The zero section is rendered with
    // its own picture and decimals.
    if (digits.isZero() && sections.size() >= 3 && !sections[2].isEmpty()) {
        const Picture zero = ParsePicture(sections[2], format);
        return Render(zero, RoundedDigits(0, zero.maxFrac));
    }
    QString text = Render(picture, digits);
    // A value that rounds to zero loses its sign: -0.004 under "0.00" gives a plain zero.
    // Otherwise the minus stands before the prefix.
    if (negative && !negativeSection && !digits.isZero())
        text.prepend(QLatin1Char('-'));
    return text;
}

QString IntToStr(qint64 value) { return IntToStr(value, {}); }

QString IntToStr(qint64 value, QStringView after)
{
    // One allocation: a number text joined to another costs three.
    char digits[24];
    const qsizetype length = std::to_chars(digits, digits + sizeof digits, value).ptr - digits;
    // The text starts uninitialised; the loop and the copy below must together fill exactly length
    // + after.size() characters.
    QString text(length + after.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < length; ++i)
        *out++ = QLatin1Char(digits[i]);
    std::copy(after.begin(), after.end(), out);
    return text;
}

QString DateTimeToStr(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QString();
    QString text = FormatDate(RegionalSettings().sShortDate, dateTime.date());
    const QTime time = dateTime.time();
    // Midnight is shown as the date alone; milliseconds are not considered.
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char(' ') + FormatLongTime(time);
    return text;
}

QDateTime FileDateToDateTime(quint32 packed)
{
    // The DOS date is the high word (years since 1980, month, day), the time the low word (hours,
    // minutes, two-second units). 0x282F63C5 gives 0x282F, 15 January 2000, and 0x63C5, 12:30:10.
    const quint32 date = packed >> 16, time = packed & 0xFFFF;
    const QDate day(static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 0x0F), static_cast<int>(date & 0x1F));
    const QTime clock(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 0x3F), static_cast<int>((time & 0x1F) * 2));
    // Zero, for instance, has month 0 and day 0; the invalid result becomes an empty text in
    // DateTimeToStr.
    if (!day.isValid() || !clock.isValid())
        return QDateTime();
    return QDateTime(day, clock);
}
