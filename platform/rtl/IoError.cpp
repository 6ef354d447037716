// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/IoError.h"

#include <cerrno>

// Turns failures into something the user can read, in two steps that can be chained: a host errno
// becomes a DOS error code, and a DOS error code becomes a German text. Both steps are plain
// switches with a default, so an unlisted value still gives a result.
QString IoErrorText(int code)
{
    switch (code) {
    case 2: return QStringLiteral("Datei nicht gefunden");
    case 3: return QStringLiteral("Ungültiger Dateiname");
    case 4: return QStringLiteral("Zu viele Dateien geöffnet");
    case 5: return QStringLiteral("Dateizugriff verweigert");
    case 15: return QStringLiteral("Ungültiges Laufwerk");
    case 100: return QStringLiteral("Lesen nach Dateiende (EOF)");
    case 101: return QStringLiteral("Kapazität des Datenträgers erschöpft");
    case 106: return QStringLiteral("Ungültige numerische Eingabe");
    default: return QStringLiteral("I/O-Fehler %1").arg(code);
    }
}

int DosErrorOfErrno(int errnum)
{
    switch (errnum) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3; // path not found
    case EMFILE:
    case ENFILE:
        return 4; // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
        return 5; // access denied
    case ENOMEM:
        return 8; // not enough memory
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return 15; // invalid drive
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    // IoErrorText has no text of its own for 21, 30, 31 or 8: ESTALE becomes 21 and is shown as
    // "I/O-Fehler 21".
    case ESTALE:
        return 21; // drive not ready
    case EIO:
        return 30; // read fault
    default:
        return 31; // general failure
    }
}
