// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/Kernel.h"

#include "platform/dos/HostName.h"
#include "platform/dos/HostPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// Tells where the running program and the Windows directory lie, as DOS names and as host paths.
// The program's path comes from /proc/self/exe through ExecutableHostPath, and the module name
// functions convert its result. For the Windows directory, WINDIR goes before the Wine prefix; the
// DOS and the host variant each apply that order themselves, so a change to one must be matched in
// the other. Nothing is cached between calls.
constexpr int MaxPath = 255;

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// "c:\windows" and "\windows" are DOS paths; anything else names a host path.
bool LooksLikeDosPath(const QString& path)
{
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == QLatin1Char(':'))
        return true;
    // A leading "/" settles it for a host path, even when a backslash follows later in the name.
    return !path.startsWith(QLatin1Char('/')) && path.contains(QLatin1Char('\\'));
}

// Drive letter, colon and nothing or a path from the root.
bool IsFullDosPath(const QString& path)
{
    // "c:" and "c:\windows" pass; "c:windows" does not, since it depends on the drive's current
    // directory.
    return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == QLatin1Char(':')
        && (path.size() == 2 || path[2] == QLatin1Char('\\') || path[2] == QLatin1Char('/'));
}

// Backslashes only, no trailing one unless the path is a root.
QString TidyDosPath(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Three characters with a colon second are a drive root such as "c:\", whose backslash must
    // stay; a lone "\" stays too.
    while (path.endsWith(QLatin1Char('\\')) && path.size() > 1 && !(path.size() == 3 && path[1] == QLatin1Char(':')))
        path.chop(1);
    if (path.size() == 2 && path[1] == QLatin1Char(':'))
        path += QLatin1Char('\\');
    return path;
}

QByteArray HostOf(const QString& hostPath)
{
    return QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(hostPath)));
}

QByteArray WinePrefixWindows()
{
    QByteArray prefix = qgetenv("WINEPREFIX");
    if (prefix.isEmpty()) {
        QByteArray home = qgetenv("HOME");
        if (home.isEmpty())
            home = QFile::encodeName(QDir::homePath());
        prefix = home + "/.wine";
    }
    const QByteArray windows = QFile::encodeName(QDir::cleanPath(QFile::decodeName(prefix) + QStringLiteral("/drive_c/windows")));
    if (QFileInfo(QFile::decodeName(windows)).isDir())
        return windows;
    return QByteArray();
}

// The Windows directory in DOS form, or empty.
QString WindowsDirectoryDos()
{
    const QString windir = qEnvironmentVariable("WINDIR");
    if (!windir.isEmpty()) {
        if (IsFullDosPath(windir))
            return TidyDosPath(windir);
        // Such a path lacks its drive or root, so it is turned into a host path and back to get a
        // full one.
        if (LooksLikeDosPath(windir))
            return TidyDosPath(DosPathOf(HostPathOf(windir)));
        return TidyDosPath(DosPathOf(HostOf(windir)));
    }
    const QByteArray wine = WinePrefixWindows();
    if (wine.isEmpty())
        return QString();
    return TidyDosPath(DosPathOf(wine));
}

} // namespace

QByteArray ExecutableHostPath()
{
    char resolved[PATH_MAX];
    if (::realpath("/proc/self/exe", resolved))
        return QByteArray(resolved);
    // The file was replaced or removed while running: the link still names it.
    char link[PATH_MAX];
    // readlink writes no terminating NUL, so the length it returns sets the size of the byte
    // array.
    const ssize_t n = ::readlink("/proc/self/exe", link, sizeof link - 1);
    if (n <= 0)
        return QByteArray();
    QByteArray path(link, n);
    // Linux appends these 10 characters to the link's text once the file is gone.
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    return path;
}

QString GetModuleFileName()
{
    const QByteArray host = ExecutableHostPath();
    if (host.isEmpty())
        return QString();
    return DosPathOf(host).left(MaxPath);
}

QString ModuleFileBaseName()
{
    const QByteArray host = ExecutableHostPath();
    // Without a slash lastIndexOf gives -1, and the whole string is taken.
    return DosNameOf(host.mid(host.lastIndexOf('/') + 1));
}

unsigned GetWindowsDirectory(QString& buffer, unsigned size)
{
    const QString path = WindowsDirectoryDos();
    if (path.isEmpty())
        return 0;
    const auto length = static_cast<unsigned>(path.size());
    // "C:\WINDOWS" has 10 characters: size 10 returns 11 and leaves the buffer alone, size 11
    // fills it and returns 10.
    if (length >= size)
        return length + 1;
    buffer = path;
    return length;
}

QByteArray WindowsDirectoryHostPath()
{
    const QString windir = qEnvironmentVariable("WINDIR");
    if (!windir.isEmpty())
        return LooksLikeDosPath(windir) ? HostPathOf(TidyDosPath(windir)) : HostOf(windir);
    return WinePrefixWindows();
}
