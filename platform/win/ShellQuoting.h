// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>

// Quoting text for sh, so that a shell that reads it sees exactly the
// value: the value of a field code inside the command a desktop entry hands
// to "sh -c" (or bash, dash and the like).

// How the quotes around a place see it.
enum class Quoting { None, Double, Single };

// The text as one single-quoted shell word ("" for the empty text).
QByteArray ShellQuoted(const QByteArray& text);

// Text that reads as `value` where it stands: as it is outside quotes,
// escaped inside double quotes, and inside single quotes after closing them,
// as a quoted word of its own, and opening them again. Outside quotes a
// value is taken as shell text of its own (a field code's value as GIO
// writes it is a quoted word already).
QByteArray QuotedFor(const QByteArray& value, Quoting quoting);

// Marks for places in a text: the mark of place `index`, and whether a text
// holds a mark's first byte already (then its places cannot be marked).
QByteArray PlaceMark(int index);
bool HoldsPlaceMark(const QByteArray& text);

// Where a marked place stands in a shell command's text.
struct ShellPlace {
    Quoting quoting = Quoting::None; // the innermost quotes around it
    int backquotes = 0;              // `...` command substitutions around it
    bool inComment = false;          // the shell reads nothing of it
    bool unknown = false;            // where no quoting keeps it text (see below)
};

// The places marked in the command text, by index, as sh's quoting sees
// them: quotes, backslashes, $(...), `...`, ${...}, (...) and comments.
// Unknown: right after a backslash or a "$", inside arithmetic ($((...))
// and bash's ((...))), and everything after the first here-document's line.
QHash<int, ShellPlace> ShellPlacesOf(const QByteArray& command);

// The words as the command's text at the place: outside quotes a shell
// reads them there as exactly these words, inside quotes as the words
// joined by blanks; nothing in a comment.
QByteArray QuotedAt(const QList<QByteArray>& words, const ShellPlace& place);
