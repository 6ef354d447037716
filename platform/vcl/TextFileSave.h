// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// Saving a text file: the text in Windows-1252 (a character the code page
// cannot hold becomes "?"), exactly as given, no line break added.
//
// Where the directory allows it, the old file stays whole until the new
// content is complete: the text goes into a new file beside it, which then
// takes its place, with the old file's owner and permissions. Where only the
// file itself may be written, the text is written over it in place, and the
// old bytes are put back when that write fails or stops short. A new file
// gets 0666 less the umask. A name that is a link (or a chain of them, also
// one whose file does not exist yet) saves into the file it ends at and
// stays a link, where TextFilePlace.h allows the link to be followed; a
// link it refuses (one that another user planted in a sticky folder) is a
// file that cannot be created: nothing is written. Raises "Kann Datei %s nicht erstellen" with the name as
// given when the file cannot be created or written (also a read-only file, a
// directory of that name or a full disk); the old file then stays byte for
// byte and nothing is left behind.
void SaveText(const QString& fileName, const QString& text);
