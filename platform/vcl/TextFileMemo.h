// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArrayView>
#include <QString>

// The memo loader: a whole text file as one text for a multi-line edit.

// The largest file the memo takes, in bytes, and the most its text may
// take when saved, so that every saved text loads again.
inline constexpr qsizetype MaxMemoFileSize = 32758;

// The file's text: every lone LF and lone CR becomes CR LF, CR LF stays, a
// NUL ends the text; no line length limit. Only the file's own size counts:
// a text that grows past the limit with CR LF is taken whole. Raises "Kann
// Datei %s nicht öffnen" with the name as given, "Text ist größer als 32 KB"
// for a file larger than MaxMemoFileSize, or "Kann Datei %s nicht lesen".
QString LoadMemoText(const QString& fileName);

// Saves the memo's text as SaveText does; raises "Text ist größer als 32 KB"
// and writes nothing when its saved form would be larger than
// MaxMemoFileSize.
void SaveMemoText(const QString& fileName, const QString& text);

// The text of the file's bytes, as LoadMemoText makes it.
QString MemoTextOf(QByteArrayView bytes);
