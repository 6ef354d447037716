/*
 * Turns an I/O error code into its German message with one switch; a code without a text of its
 * own still gets one that shows its number, as 103 gives "I/O-Fehler 103".
 */
#include "platform/dos/IoError.h"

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
