// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/compunit/Compunit.h"

#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/FileName.h"
#include "platform/win/MessageBox.h"
#include "platform/win/ModuleUsage.h"
#include "platform/win/Shell.h"

#include <cstring>

namespace {
// The wait for a launched program sleeps this long at most between passes.
// The end of the launched program, or of any other copy counted, wakes it at
// once; the pause only bounds how late anything else is seen.
constexpr int WaitPauseMilliseconds = 1000;
}

// Opens the chosen entry in the program found for it and returns only when that program is no
// longer in use. FindExecutable gets the entry's name and directory and supplies the program,
// ShellExecute starts it with the entry's full path as its argument. The value that comes back
// serves first as an error code and then as the handle whose usage is polled.
void TFileSuchForm::ListBox1DblClick(QObject*)
{
    const PathText entryPath = ListBox1->Item(ListBox1->ItemIndex());
    const PathText entryFileName = ExtractFileName(entryPath);
    const PathText entryDirectory = WithoutTrailingBackslash(ExtractFilePath(entryPath));

    char lookup[250];
    std::memset(lookup, ' ', 249);
    lookup[249] = '\0';
    FindExecutable(entryFileName, entryDirectory, lookup);

    // Takes the bytes before the first NUL only, so blanks left over from the fill behind a
    // shorter path are not included. The buffer holds ANSI bytes, which have to be decoded first.
    const PathText programPath = AnsiToString(QByteArrayView(lookup, qsizetype(std::strlen(lookup))));
    const PathText programFileName = ExtractFileName(programPath);
    const PathText programDirectory = WithoutTrailingBackslash(ExtractFilePath(programPath));

    // The program is passed by its bare name, with its own directory as the working directory.
    const quintptr launched = ShellExecute(this, nullptr, programFileName, entryPath, programDirectory, SW_SHOWNORMAL);
    // By Windows convention a value up to 32 is an error code, and a larger one means the start
    // succeeded.
    if (launched <= 32)
        MessageBox(this, LaunchErrorText(int(launched)), QStringLiteral("Problem"), MB_ICONERROR);

    Application->ProcessMessages();
    // The usage is asked for again after each wake-up, so a message arriving in between does not
    // end the wait.
    while (GetModuleUsage(launched) > 0)
        Application->WaitForMessage(WaitPauseMilliseconds);
}

PathText TFileSuchForm::WithoutTrailingBackslash(const PathText& Path)
{
    if (Path.last() == QLatin1Char('\\'))
        return Path.str().chopped(1);
    return Path;
}

// Turns a launch code into the German text for the message box. Codes without a case of their own,
// such as 1, 4 or 32, get the general text at the end.
PathText TFileSuchForm::LaunchErrorText(int Code)
{
    switch (Code) {
    case 0: return QStringLiteral("Zuwenig Speicher, ausführbare Datei war zerstört, Relokationswerte waren ungültig");
    case 2: return QStringLiteral("Datei wurde nicht gefunden.");
    case 3: return QStringLiteral("Verzeichnis wurde nicht gefunden.");
    case 5: return QStringLiteral("Fehler beim gemeinsamen Zugriff auf eine Datei im Netz oder Fehler beim Zugriff auf eine gesperrte Datei im Netz.");
    case 6: return QStringLiteral("Bibliothek forderte separate Datensegmente für jede Task an.");
    case 8: return QStringLiteral("Zuwenig Speicher, um die Anwendung zu starten.");
    case 10: return QStringLiteral("Falsche Windows-Version.");
    case 11: return QStringLiteral("Ungültige ausführbare Datei. Entweder keine Windows-Anwendung oder Fehler in der EXE-Datei.");
    case 12: return QStringLiteral("Anwendung für ein anderes Betriebssystem.");
    case 13: return QStringLiteral("Anwendung für MS-DOS 4.0.");
    case 14: return QStringLiteral("Typ der ausführbaren Datei unbekannt.");
    case 15: return QStringLiteral("Versuch, eine Real-Mode-Anwendung (für eine frühere Windows-Version) zu laden.");
    case 16: return QStringLiteral("Versuch, eine zweite Instanz einer ausführbaren Datei mit mehreren Datensegmenten, die nicht als nur lesbar gekennzeichnet waren, zu laden.");
    case 19: return QStringLiteral("Versuch, eine komprimierte ausführbare Datei zu laden. Die Datei muß dekomprimiert werden, bevor sie geladen werden kann.");
    case 20: return QStringLiteral("Ungültige dynamische Linkbibliothek (DLL). Eine der DLLs, die benötigt wurde, um die Anwendung auszuführen, war beschädigt.");
    case 21: return QStringLiteral("Anwendung benötigt Windows-32-Bit-Erweiterungen.");
    default: return QStringLiteral("unbekannter Fehler");
    }
}
