// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/FileCtrlText.h"

#include "platform/vcl/ListOrder.h"

#include <QSet>

#include <algorithm>

// Turns DOS names and drive data into the texts of the drive box and the directory list. Lowering
// works by code point and keeps a character whose lower form would fold differently, so the result
// still equals its source ignoring case. Sorting also drops names that fold alike, and a drive's
// kind decides how its label is appended.
QString DosLowerCase(const QString& text)
{
    QString lowered;
    lowered.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t code = text.at(i).unicode();
        qsizetype width = 1;
        // An unpaired surrogate fails this test and is carried over as a single unit.
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        const char32_t lower = QChar::toLower(code);
        // The second condition keeps the text's length: a single UTF-16 unit is not exchanged for
        // a pair, or the reverse.
        const bool keepsFolding = QChar::toCaseFolded(lower) == QChar::toCaseFolded(code)
            && QChar::requiresSurrogates(lower) == QChar::requiresSurrogates(code);
        const char32_t out = keepsFolding ? lower : code;
        if (QChar::requiresSurrogates(out)) {
            lowered += QChar(QChar::highSurrogate(out));
            lowered += QChar(QChar::lowSurrogate(out));
        } else {
            lowered += QChar(char16_t(out));
        }
        i += width;
    }
    return lowered;
}

void SortDirectoryNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return CompareListText(a, b) < 0; });
    // Names equal ignoring case may lie apart in that order (Ä, Å, ä); keep
    // the first of each.
    QSet<QString> seen;
    QStringList kept;
    kept.reserve(names.size());
    for (const QString& name : names) {
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        kept << name;
    }
    names = kept;
}

QString DriveEntryText(const DriveInfo& drive)
{
    QString text = QString(drive.letter.toLower()) + QLatin1Char(':');
    if (drive.label.isEmpty())
        return text;
    if (drive.kind == DriveKind::Network)
        return text + QLatin1Char(' ') + drive.label;
    return text + QStringLiteral(" [") + drive.label + QLatin1Char(']');
}
