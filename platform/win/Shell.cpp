// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/Shell.h"

#include "platform/dos/HostPath.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/win/LaunchAssociation.h"
#include "platform/win/LaunchCommand.h"
#include "platform/win/LaunchProcess.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Room in the caller's buffer of 250 bytes: the text and its NUL.
constexpr qsizetype MaxResult = 249;

// "c:" alone is the root of c:, as the caller derives it from "c:\file".
QString DosFolder(const QString& directory)
{
    if (directory.size() == 2 && directory[1] == QLatin1Char(':'))
        return directory + QLatin1Char('\\');
    return directory;
}

QString DosJoin(const QString& directory, const QString& file)
{
    if (directory.isEmpty())
        return file;
    const QString folder = DosFolder(directory);
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder + file;
    return folder + QLatin1Char('\\') + file;
}

// A name of nothing but blanks is what a failed lookup leaves behind.
bool IsBlankName(const QString& name)
{
    for (const QChar c : name) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

QByteArray ParentOf(const QByteArray& hostPath)
{
    const qsizetype slash = hostPath.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : hostPath.left(slash);
}

// The programs FindExecutable handed back lately, by the text it wrote. The
// buffer holds the Windows character set, where a character it lacks ("Ω",
// "ł") becomes "?"; the text then leads back to the exact program here.
struct HandedBack {
    QByteArray text;
    QByteArray program; // host path
};
constexpr qsizetype RememberedPrograms = 16;

QList<HandedBack>& ProgramsHandedBack()
{
    static QList<HandedBack> programs;
    return programs;
}

void Remember(const QByteArray& text, const QByteArray& program)
{
    QList<HandedBack>& programs = ProgramsHandedBack();
    programs.removeIf([&](const HandedBack& p) { return p.text == text; });
    programs.prepend({text, program});
    if (programs.size() > RememberedPrograms)
        programs.removeLast();
}

QByteArray ProgramHandedBackAs(const QByteArray& text)
{
    for (const HandedBack& p : ProgramsHandedBack()) {
        if (p.text == text)
            return p.program;
    }
    return QByteArray();
}

} // namespace

int FindExecutable(const QString& file, const QString& directory, char* result)
{
    if (IsBlankName(file))
        return SE_ERR_FNF;
    const QByteArray document = HostPathOf(DosJoin(directory, file));
    if (document.isEmpty())
        return SE_ERR_PNF;
    struct stat st;
    if (::stat(document.constData(), &st) != 0) {
        const int code = ShellErrorOfErrno(errno);
        // Where the folder is missing too, it is the folder that is not found.
        const bool folderExists = ::stat(ParentOf(document).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        return code == SE_ERR_FNF && !folderExists ? SE_ERR_PNF : code;
    }
    const Association association = AssociationOf(document);
    if (association.code <= 32)
        return association.code;
    // A program outside every drive, or one whose path does not fit the
    // buffer, cannot be handed back.
    const QString program = DosPathOf(association.program);
    const QByteArray bytes = StringToAnsi(program);
    if (program.isEmpty() || bytes.size() > MaxResult)
        return SE_ERR_NOASSOC;
    std::memcpy(result, bytes.constData(), static_cast<size_t>(bytes.size()));
    result[bytes.size()] = '\0';
    Remember(bytes, association.program);
    return SE_FOUND;
}

quintptr ShellExecute(QWidget* owner, const char* operation, const QString& file, const QString& parameters,
                      const QString& directory, int showCommand)
{
    Q_UNUSED(owner);
    Q_UNUSED(showCommand);
    if (operation && qstricmp(operation, "open") != 0)
        return SE_ERR_NOASSOC;
    if (IsBlankName(file))
        return SE_ERR_FNF;
    const QString dosProgram = DosJoin(directory, file);
    QByteArray program = ProgramHandedBackAs(StringToAnsi(dosProgram));
    QByteArray folder;
    if (!program.isEmpty()) {
        if (!directory.isEmpty())
            folder = ParentOf(program);
    } else {
        program = HostPathOf(dosProgram);
        if (program.isEmpty())
            return SE_ERR_PNF;
        if (!directory.isEmpty()) {
            folder = HostPathOf(DosFolder(directory));
            if (folder.isEmpty())
                return SE_ERR_PNF;
        }
    }
    QByteArray document;
    if (!parameters.isEmpty()) {
        document = HostPathOf(parameters);
        if (document.isEmpty())
            return SE_ERR_FNF;
    }
    const LaunchCommand command =
        IsDesktopEntryName(program) ? DesktopEntryCommand(program, document) : ProgramCommand(program, document);
    return StartLaunch(command, folder);
}
