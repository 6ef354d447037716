#include "platform/dos/CurrentDir.h"

#include "platform/dos/PathResolver.h"
#include "platform/rtl/IoError.h"

#include <QHash>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {
struct CurrentState {
    bool ready = false;
    int driveGeneration = -1;
    QChar drive;
    QHash<QChar, QByteArray> directories; // host paths
};

CurrentState& RawState() 
{
    static CurrentState state;
    return state;
}

// The working directory as the user reached it: $PWD keeps the spelling of
// links on the way when it names the same directory as getcwd.
QByteArray WorkingDirectory()
{
    char buffer[PATH_MAX];
    const char* real = ::getcwd(buffer, sizeof buffer);
    const QByteArray pwd = qgetenv("PWD");
    if (pwd.startsWith('/') && NormalHostPath(pwd) == pwd) {
        struct stat a, b;
        if (::stat(pwd.constData(), &a) == 0 && ::stat(".", &b) == 0 && a.st_dev == b.st_dev
            && a.st_ino == b.st_ino)
            return pwd;
    }
    return real ? NormalHostPath(QByteArray(real)) : QByteArray();
}

void Initialise(CurrentState& s)
{
    s.ready = true;
    s.driveGeneration = DriveTableGeneration();
    s.directories.clear();
    s.drive = QChar();
    const QByteArray cwd = WorkingDirectory();
    if (const DriveInfo* d = cwd.isEmpty() ? nullptr : DriveHolding(cwd)) {
        s.drive = d->Letter;
        s.directories.insert(d->Letter, cwd);
        return;
    }
    // Outside every drive: the first drive's root, where bare names then open.
    const std::vector<DriveInfo>& drives = DriveTable();
    const DriveInfo* first = FindDrive(u'c');
    if (!first && !drives.empty())
        first = &drives.front();
    if (first) {
        s.drive = first->Letter;
        if (HasMedium(*first) && ::chdir(first->HostRoot.constData()) == 0)
            s.directories.insert(first->Letter, first->HostRoot);
    }
}

CurrentState& State()
{
    CurrentState& s = RawState();
    if (!s.ready || s.driveGeneration != DriveTableGeneration())
        Initialise(s);
    return s;
}
}

QChar CurrentDriveLetter() { return State().drive; }

QByteArray CurrentHostDirOf(const DriveInfo& drive)
{
    return State().directories.value(drive.Letter, drive.HostRoot);
}

QChar CurrentDrive() { return State().drive; }

QString CurrentDirOf(QChar drive)
{
    const DriveInfo* info = FindDrive(drive);
    if (!info)
        return QString();
    if (!HasMedium(*info))
        return DosTextOnDrive(*info, info->HostRoot);
    return DosTextOnDrive(*info, CurrentHostDirOf(*info));
}

QString GetCurrentDir()
{
    const QChar drive = CurrentDrive();
    return drive.isNull() ? QString() : CurrentDirOf(drive);
}

void ChDir(const QString& path)
{
    CurrentState& s = State();
    if (path.isEmpty())
        throw EInOutError(3);
    DosPathParts parts;
    if (!ParseDosPath(path, parts))
        throw EInOutError(15);
    const DriveInfo& drive = *parts.Drive;

    if (!HasMedium(drive)) {
        // Nothing below the root of an empty drive; the root itself can be
        // made current, as DOS can select any drive.
        if (!parts.Names.isEmpty() || (!parts.DriveOnly && !parts.Resolved.isEmpty()))
            throw EInOutError(3);
        s.drive = drive.Letter;
        s.directories.insert(drive.Letter, drive.HostRoot);
        return;
    }

    QByteArray target;
    if (parts.DriveOnly) {
        target = CurrentHostDirOf(drive);
        if (::chdir(target.constData()) != 0) {
            // The remembered directory has gone: the drive's root instead.
            target = drive.HostRoot;
            if (::chdir(target.constData()) != 0)
                throw EInOutError(errno == ENOENT ? 15 : DosErrorOfErrno(errno));
        }
    } else {
        target = ResolveDosPath(parts, false).Host;
        if (::chdir(target.constData()) != 0)
            throw EInOutError(DosErrorOfErrno(errno));
    }
    s.drive = drive.Letter;
    s.directories.insert(drive.Letter, target);
}

void ResetCurrentDir()
{
    ClearPathCaches();
    Initialise(RawState());
}
