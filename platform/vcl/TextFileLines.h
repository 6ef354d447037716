// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/vcl/TextFileHost.h"

#include <QString>
#include <QStringList>
#include <functional>

// The line reader of the mask list: a text file read into a list, one entry
// per line.
//
// A line ends at CR LF, a lone LF or a lone CR; a line break at the very end
// adds no entry. A Ctrl-Z or a NUL ends the text: the line it stands in ends
// before it. A line gives at most its first 255 characters. Other control
// characters stay. The reader holds at most 4096 bytes of the file at a time;
// when they are full, the file goes on and they hold no line feed after their
// first byte, it stops with "Zeile zu lang".

// Called with each line the reader yields, in file order. An exception it
// raises ends the reading and passes on to the caller.
using LineEvent = std::function<void(const QString& line)>;

// Reads the file, handing each line to onLine as soon as it is read, so the
// lines before a failure are delivered. Raises "Kann Datei %s nicht öffnen"
// with the name as given, "Zeile zu lang", or "Kann Datei %s nicht lesen".
void ReadLines(const QString& fileName, const LineEvent& onLine);

// The same in two steps, for a caller that changes its list only once the
// file is open: the constructor opens the file (or raises "Kann Datei %s
// nicht öffnen"), readLines reads it as above. The file closes with the
// object.
class TextLineFile {
public:
    explicit TextLineFile(const QString& fileName);
    void readLines(const LineEvent& onLine);

private:
    QString fileName_;
    TextFileHandle file_;
};

// All lines of the file; raises as ReadLines does.
QStringList LoadLines(const QString& fileName);

// Where the reader gets its bytes: fills up to size bytes and returns how many
// it gave, 0 at the end. It may give fewer than asked for before the end.
using ReadBytes = std::function<qsizetype(char* buffer, qsizetype size)>;

// The same reader over any byte source.
void ReadTextLines(const ReadBytes& read, const LineEvent& onLine);
