#pragma once
#include <QString>

// Saving a text file: the text in Windows-1252 (a character the code page
// cannot hold becomes "?"), exactly as given, no line break added.
//
// The old file stays whole until the new content is complete: the text goes
// into a new file beside it, which then takes its place. The old file's
// permissions stay; a new file gets 0666 less the umask. A name that is a
// link saves into the file it names. Raises "Kann Datei %s nicht erstellen"
// with the name as given when the file cannot be created or written (also a
// read-only file, a directory of that name or a full disk); the old file then
// stays byte for byte and nothing is left behind.
void SaveText(const QString& fileName, const QString& text);
