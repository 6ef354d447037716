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

constexpr int MaxPath = 255;

QByteArray realPathOfExecutable()
{
    char resolved[PATH_MAX];
    if (::realpath("/proc/self/exe", resolved))
        return QByteArray(resolved);
    // The file was replaced or removed while running: the link still names it.
    char link[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", link, sizeof link - 1);
    if (n <= 0)
        return QByteArray();
    QByteArray path(link, n);
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    return path;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// "c:\windows" and "\windows" are DOS paths; anything else names a host path.
bool looksLikeDosPath(const QString& path)
{
    if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == QLatin1Char(':'))
        return true;
    return !path.startsWith(QLatin1Char('/')) && path.contains(QLatin1Char('\\'));
}

// Drive letter, colon and nothing or a path from the root.
bool isFullDosPath(const QString& path)
{
    return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == QLatin1Char(':')
        && (path.size() == 2 || path[2] == QLatin1Char('\\') || path[2] == QLatin1Char('/'));
}

// Backslashes only, no trailing one unless the path is a root.
QString tidyDosPath(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.endsWith(QLatin1Char('\\')) && path.size() > 1 && !(path.size() == 3 && path[1] == QLatin1Char(':')))
        path.chop(1);
    if (path.size() == 2 && path[1] == QLatin1Char(':'))
        path += QLatin1Char('\\');
    return path;
}

QByteArray hostOf(const QString& hostPath)
{
    return QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(hostPath)));
}

QByteArray winePrefixWindows()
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
QString windowsDirectoryDos()
{
    const QString windir = qEnvironmentVariable("WINDIR");
    if (!windir.isEmpty()) {
        if (isFullDosPath(windir))
            return tidyDosPath(windir);
        if (looksLikeDosPath(windir))
            return tidyDosPath(DosPathOf(HostPathOf(windir)));
        return tidyDosPath(DosPathOf(hostOf(windir)));
    }
    const QByteArray wine = winePrefixWindows();
    if (wine.isEmpty())
        return QString();
    return tidyDosPath(DosPathOf(wine));
}

} // namespace

QString GetModuleFileName()
{
    const QByteArray host = realPathOfExecutable();
    if (host.isEmpty())
        return QString();
    return DosPathOf(host).left(MaxPath);
}

QString ModuleFileBaseName()
{
    const QByteArray host = realPathOfExecutable();
    return DosNameOf(host.mid(host.lastIndexOf('/') + 1));
}

unsigned GetWindowsDirectory(QString& buffer, unsigned size)
{
    const QString path = windowsDirectoryDos();
    if (path.isEmpty())
        return 0;
    const auto length = static_cast<unsigned>(path.size());
    if (length >= size)
        return length + 1;
    buffer = path;
    return length;
}

QByteArray WindowsDirectoryHostPath()
{
    const QString windir = qEnvironmentVariable("WINDIR");
    if (!windir.isEmpty())
        return looksLikeDosPath(windir) ? HostPathOf(tidyDosPath(windir)) : hostOf(windir);
    return winePrefixWindows();
}
