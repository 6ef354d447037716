#include "platform/win/Shell.h"

#include "platform/dos/HostPath.h"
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
QString dosFolder(const QString& directory)
{
    if (directory.size() == 2 && directory[1] == QLatin1Char(':'))
        return directory + QLatin1Char('\\');
    return directory;
}

QString dosJoin(const QString& directory, const QString& file)
{
    if (directory.isEmpty())
        return file;
    const QString folder = dosFolder(directory);
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder + file;
    return folder + QLatin1Char('\\') + file;
}

// A name of nothing but blanks is what a failed lookup leaves behind.
bool isBlankName(const QString& name)
{
    for (const QChar c : name) {
        if (c != QLatin1Char(' '))
            return false;
    }
    return true;
}

QByteArray parentOf(const QByteArray& hostPath)
{
    const qsizetype slash = hostPath.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : hostPath.left(slash);
}

// Windows-1252: the 27 characters of 0x80..0x9F that the code page assigns;
// its five unassigned bytes stand for the C1 controls of the same value.
char windows1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
        return static_cast<char>(c);
    static const char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    for (int i = 0; i < 32; ++i) {
        if (high[i] != 0 && high[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

QByteArray toWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        bytes += windows1252Byte(c);
    return bytes;
}

// The programs FindExecutable handed back lately, by the text it wrote. The
// buffer holds the Windows character set, where a character it lacks ("Ω",
// "ł") becomes "?"; the text then leads back to the exact program here.
struct HandedBack {
    QByteArray text;
    QByteArray program; // host path
};
constexpr qsizetype RememberedPrograms = 16;

QList<HandedBack>& handedBack()
{
    static QList<HandedBack> programs;
    return programs;
}

void remember(const QByteArray& text, const QByteArray& program)
{
    QList<HandedBack>& programs = handedBack();
    programs.removeIf([&](const HandedBack& p) { return p.text == text; });
    programs.prepend({text, program});
    if (programs.size() > RememberedPrograms)
        programs.removeLast();
}

QByteArray programHandedBackAs(const QByteArray& text)
{
    for (const HandedBack& p : handedBack()) {
        if (p.text == text)
            return p.program;
    }
    return QByteArray();
}

} // namespace

int FindExecutable(const QString& file, const QString& directory, char* result)
{
    if (isBlankName(file))
        return SE_ERR_FNF;
    const QByteArray document = HostPathOf(dosJoin(directory, file));
    if (document.isEmpty())
        return SE_ERR_PNF;
    struct stat st;
    if (::stat(document.constData(), &st) != 0) {
        const int err = errno;
        if (err == EACCES)
            return SE_ERR_ACCESSDENIED;
        const bool folderExists = ::stat(parentOf(document).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        return err == ENOENT && folderExists ? SE_ERR_FNF : SE_ERR_PNF;
    }
    const Association association = AssociationOf(document);
    if (association.code <= 32)
        return association.code;
    // A program outside every drive, or one whose path does not fit the
    // buffer, cannot be handed back.
    const QString program = DosPathOf(association.program);
    const QByteArray bytes = toWindows1252(program);
    if (program.isEmpty() || bytes.size() > MaxResult)
        return SE_ERR_NOASSOC;
    std::memcpy(result, bytes.constData(), static_cast<size_t>(bytes.size()));
    result[bytes.size()] = '\0';
    remember(bytes, association.program);
    return SE_FOUND;
}

quintptr ShellExecute(QWidget* owner, const char* operation, const QString& file, const QString& parameters,
                      const QString& directory, int showCommand)
{
    Q_UNUSED(owner);
    Q_UNUSED(showCommand);
    if (operation && qstricmp(operation, "open") != 0)
        return SE_ERR_NOASSOC;
    if (isBlankName(file))
        return SE_ERR_FNF;
    const QString dosProgram = dosJoin(directory, file);
    QByteArray program = programHandedBackAs(toWindows1252(dosProgram));
    QByteArray folder;
    if (!program.isEmpty()) {
        if (!directory.isEmpty())
            folder = parentOf(program);
    } else {
        program = HostPathOf(dosProgram);
        if (program.isEmpty())
            return SE_ERR_PNF;
        if (!directory.isEmpty()) {
            folder = HostPathOf(dosFolder(directory));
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
