// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>

// Which program opens a document, on host paths.

struct Association {
    int code = 0;        // above 32: found; otherwise the error code
    QByteArray program;  // host path of the program file or desktop entry
};

// Whether the host file is a program of its own, as the old system decided
// by the extension: a regular file we may execute, a program by its content
// (a native binary, "\x7fELF", or a script, "#!"), whose name claims no
// document type in the shared MIME database (no type from the name, or an
// executable or script type). A file we may execute but not read counts by
// its name alone: no viewer could open it. An execute bit alone (every file
// of a FAT medium has one) is not enough, and a desktop entry is always a
// document: a found file never runs a command of its own.
bool IsProgramFile(const QByteArray& hostPath);

// The program for the existing host file: the file itself when it is a
// program, otherwise the desktop entry of the default application of its
// content type (content sniffed, shared MIME info, the XDG default lists and
// mimeinfo.cache). SE_ERR_NOASSOC when there is none.
Association AssociationOf(const QByteArray& hostPath);
