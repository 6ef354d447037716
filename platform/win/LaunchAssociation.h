#pragma once
#include <QByteArray>

// Which program opens a document, on host paths.

struct Association {
    int code = 0;        // above 32: found; otherwise the error code
    QByteArray program;  // host path of the program file or desktop entry
};

// Whether the host file is a program of its own: a regular file we may
// execute that is a binary ("\x7fELF"), a script ("#!") or a desktop entry.
// An executable bit alone (every file of a FAT medium has one) is not enough.
bool IsProgramFile(const QByteArray& hostPath);

// The program for the existing host file: the file itself when it is a
// program, otherwise the desktop entry of the default application of its
// content type (content sniffed, shared MIME info, the XDG default lists and
// mimeinfo.cache). SE_ERR_NOASSOC when there is none.
Association AssociationOf(const QByteArray& hostPath);
