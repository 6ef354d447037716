// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArrayView>
#include <QString>

// The memo loader: a whole text file as one text for a multi-line edit.

// The largest file the memo takes, in bytes, and the most its text may
// take when saved.
inline constexpr qsizetype MaxMemoFileSize = 32758;

// The file's text: every lone LF and lone CR becomes CR LF, CR LF stays, a
// NUL ends the text; no line length limit. Raises "Kann Datei %s nicht
// öffnen" with the name as given, "Text ist größer als 32 KB" for a file
// larger than MaxMemoFileSize or whose text with CR LF would be, or "Kann
// Datei %s nicht lesen".
QString LoadMemoText(const QString& fileName);

// The text of the file's bytes, as LoadMemoText makes it.
QString MemoTextOf(QByteArrayView bytes);
