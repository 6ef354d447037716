// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/Regional.h"

#include "platform/dos/DosPath.h"
#include "platform/dos/HostPath.h"
#include "platform/win/IniFile.h"
#include "platform/win/Kernel.h"

#include <QLocale>
#include <QRegularExpression>

#include <optional>

namespace {

// Builds the regional settings in layers and keeps the result here. Load starts from the defaults
// in IntlSettings, lays the host locale over them, then win.ini, handing each value found so far
// to the ini reader as its fallback. Qt's format strings are converted on the way: the date format
// is rewritten run by run, while the time format is only searched for its hour style.
// RegionalSettings fills the cache when it is empty, and ReloadRegionalSettings replaces its
// content.
std::optional<IntlSettings> current;

// The locale name a category follows, as the C library picks it.
QString LocaleNameFor(const char* category)
{
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        // A variable set to the empty string counts as unset, so an empty LC_ALL still lets
        // LC_TIME or LANG decide.
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// C, POSIX and their variants (C.UTF-8) keep the old system's defaults.
std::optional<QLocale> HostLocale(const char* category)
{
    QString name = LocaleNameFor(category);
    // Drops the encoding and the modifier: "de_DE.UTF-8@euro" is cut at the dot to "de_DE".
    const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0)
        name.truncate(cut);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return std::nullopt;
    QLocale locale(name);
    // QLocale falls back to C for a name it does not know, so such a name keeps the defaults too.
    if (locale.language() == QLocale::C)
        return std::nullopt;
    return locale;
}

bool IsFormatLetter(QChar c) { return c.isLetter(); }

// A short date format of Qt's kind ("dd.MM.yy") in the old system's terms
// ("dd.mm.yy"): day, month and year as numbers, other text as given.
QString WindowsDateFormat(const QString& qt)
{
    // Letter runs become fields, and the text between them gathers in literal until the next
    // field: "d. MMMM yyyy" gives "d. mm yyyy".
    QString result;
    QString literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        bool hasLetter = false;
        for (QChar c : literal)
            hasLetter = hasLetter || IsFormatLetter(c) || c == QLatin1Char('\'') || c == QLatin1Char('"');
        // Text with letters must be quoted or its letters would read as fields: "d 'de' M" gives
        // "d' de 'm". Bare punctuation stays unquoted.
        if (hasLetter) {
            QString quoted = literal;
            quoted.remove(QLatin1Char('\''));
            result += QLatin1Char('\'') + quoted + QLatin1Char('\'');
        } else {
            result += literal;
        }
        literal.clear();
    };
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype close = qt.indexOf(QLatin1Char('\''), i + 1);
            // Two quotes in a row stand for one quote character. With no closing quote, the rest
            // of the format is literal.
            if (close == i + 1)
                literal += QLatin1Char('\'');
            else
                literal += qt.mid(i + 1, close < 0 ? -1 : close - i - 1);
            i = close < 0 ? qt.size() : close + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < qt.size() && qt[i + run] == c)
            ++run;
        // Names have no counterpart here, so "ddd" and "MMMM" shrink to two-digit numbers.
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            flushLiteral();
            if (c == QLatin1Char('d'))
                result += run == 1 ? QStringLiteral("d") : QStringLiteral("dd");
            else if (c == QLatin1Char('M'))
                result += run == 1 ? QStringLiteral("m") : QStringLiteral("mm");
            else
                result += run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        } else {
            literal += QString(run, c);
        }
        i += run;
    }
    // Text after the last field, such as the final dot of "d. M. yyyy.", is still waiting here.
    flushLiteral();
    return result;
}

struct TimeShape {
    bool twelveHour = false;
    bool leadingZero = false;
};

// Quoted text is skipped because the last hour run decides: in "HH 'h' mm" the quoted h would
// otherwise clear the leading zero that "HH" set.
TimeShape TimeShapeOf(const QString& qt)
{
    TimeShape shape;
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype close = qt.indexOf(QLatin1Char('\''), i + 1);
            i = close < 0 ? qt.size() : close + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < qt.size() && qt[i + run] == c)
            ++run;
        if (c == QLatin1Char('a') || c == QLatin1Char('A'))
            shape.twelveHour = true;
        else if (c == QLatin1Char('h') || c == QLatin1Char('H'))
            shape.leadingZero = run >= 2;
        i += run;
    }
    return shape;
}

// Empty when there is no Windows directory or no win.ini in it.
QByteArray WinIniPath()
{
    const QByteArray windows = WindowsDirectoryHostPath();
    if (windows.isEmpty())
        return QByteArray();
    // The name ignores case, as it did on the old system.
    const QByteArray name = HostEntryIn(windows, u"win.ini");
    return name.isEmpty() ? QByteArray() : HostChild(windows, name);
}

// The old platform kept the separators as single characters.
QString FirstCharacter(const QString& value)
{
    // A character outside the BMP takes two QChars, and cutting between them would leave half a
    // character.
    const qsizetype width = value.size() >= 2 && value.at(0).isHighSurrogate() && value.at(1).isLowSurrogate() ? 2 : 1;
    return value.left(width);
}

IntlSettings Load()
{
    IntlSettings settings; // the old system's defaults
    // Numbers and times are looked up separately, so LC_NUMERIC=C beside LC_TIME=de_DE keeps the
    // default separators but takes the German date format.
    if (const std::optional<QLocale> numeric = HostLocale("LC_NUMERIC")) {
        settings.sThousand = numeric->groupSeparator();
        settings.sDecimal = numeric->decimalPoint();
    }
    if (const std::optional<QLocale> time = HostLocale("LC_TIME")) {
        settings.sShortDate = WindowsDateFormat(time->dateFormat(QLocale::ShortFormat));
        const TimeShape shape = TimeShapeOf(time->timeFormat(QLocale::LongFormat));
        settings.iTime = shape.twelveHour ? 0 : 1;
        settings.iTLZero = shape.leadingZero ? 1 : 0;
        settings.s1159 = time->amText();
        settings.s2359 = time->pmText();
    }

    const TIniFile ini(WinIniPath());
    const QString intl = QStringLiteral("intl");
    settings.sThousand = ini.ReadString(intl, QStringLiteral("sThousand"), settings.sThousand);
    settings.sDecimal = ini.ReadString(intl, QStringLiteral("sDecimal"), settings.sDecimal);
    // An empty date format would leave no date at all: keep the other one.
    const QString shortDate = ini.ReadString(intl, QStringLiteral("sShortDate"), QString());
    if (!shortDate.isEmpty())
        settings.sShortDate = shortDate;
    // Only 1 switches the setting on; any other number in the file becomes 0.
    settings.iTLZero = ini.ReadInteger(intl, QStringLiteral("iTLZero"), settings.iTLZero) == 1 ? 1 : 0;
    settings.iTime = ini.ReadInteger(intl, QStringLiteral("iTime"), settings.iTime) == 1 ? 1 : 0;
    settings.s1159 = ini.ReadString(intl, QStringLiteral("s1159"), settings.s1159);
    settings.s2359 = ini.ReadString(intl, QStringLiteral("s2359"), settings.s2359);

    // Cut only after both sources have been read, so that the limit holds for locale and ini
    // values alike.
    settings.sThousand = FirstCharacter(settings.sThousand);
    settings.sDecimal = FirstCharacter(settings.sDecimal);
    return settings;
}

} // namespace

const IntlSettings& RegionalSettings()
{
    if (!current)
        current = Load();
    return *current;
}

// Assigns into the same object once it exists, so references handed out earlier stay valid and
// show the new values.
void ReloadRegionalSettings() { current = Load(); }
