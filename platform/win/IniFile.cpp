// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/IniFile.h"

#include "platform/rtl/AnsiCodec.h"

#include <QFile>

#include <climits>

namespace {

// Parses the settings text once into a flat list of entries and answers every lookup by scanning
// that list. Both ways of making the object go through parse, which stores section and key names
// trimmed and in lower case. Value folds its arguments the same way, so the two must stay in step;
// the other readers build on Value.
QString TrimmedBlanks(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == QLatin1Char(' ') || text[begin] == QLatin1Char('\t')))
        ++begin;
    while (end > begin && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

TIniFile::TIniFile(const QByteArray& hostPath)
{
    QFile file(QFile::decodeName(hostPath));
    // An empty path is not opened; then, as when opening fails, the list stays empty and the
    // readers return their defaults.
    if (!hostPath.isEmpty() && file.open(QIODevice::ReadOnly))
        parse(file.readAll());
}

TIniFile TIniFile::FromBytes(const QByteArray& content)
{
    TIniFile ini;
    ini.parse(content);
    return ini;
}

void TIniFile::parse(const QByteArray& content)
{
    const QString text = AnsiToString(content);
    QString section;
    bool inSection = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = TrimmedBlanks(line);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // For "[abc]" close is 4 and three characters are taken; without a "]" the length -1
            // takes the rest of the line.
            section = TrimmedBlanks(line.mid(1, close < 0 ? -1 : close - 1)).toLower();
            inSection = true;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Drops lines ahead of the first section, lines without "=" and lines with nothing before
        // it.
        if (!inSection || equals <= 0)
            continue;
        const QString ident = TrimmedBlanks(line.left(equals)).toLower();
        QString value = TrimmedBlanks(line.mid(equals + 1));
        // Runs after the trimming, so blanks inside the quotes survive. The size test keeps a lone
        // quote character from counting as both ends of a pair.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (!ident.isEmpty())
            entries_.append({section, ident, value});
    }
}

std::optional<QString> TIniFile::Value(const QString& section, const QString& ident) const
{
    const QString s = TrimmedBlanks(section).toLower(), i = TrimmedBlanks(ident).toLower();
    for (const Entry& entry : entries_) {
        if (entry.section == s && entry.ident == i)
            return entry.value;
    }
    return std::nullopt;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return Value(section, ident).has_value();
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    return Value(section, ident).value_or(defaultValue);
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    const std::optional<QString> value = Value(section, ident);
    if (!value)
        return defaultValue;
    qsizetype i = 0;
    bool negative = false;
    if (i < value->size() && ((*value)[i] == QLatin1Char('-') || (*value)[i] == QLatin1Char('+')))
        negative = (*value)[i++] == QLatin1Char('-');
    long long result = 0;
    for (; i < value->size() && (*value)[i] >= QLatin1Char('0') && (*value)[i] <= QLatin1Char('9'); ++i) {
        // Digits are no longer added once the number has ten of them, so it stays below
        // 10000000000 and cannot overflow.
        if (result < 1000000000LL)
            result = result * 10 + ((*value)[i].unicode() - '0');
    }
    // Limited before the sign is applied, so the cast always fits: 3000000000 gives 2147483647,
    // and the lowest result is -2147483647.
    if (result > INT_MAX)
        result = INT_MAX;
    return static_cast<int>(negative ? -result : result);
}
