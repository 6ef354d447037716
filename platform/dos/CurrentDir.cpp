// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/CurrentDir.h"

#include "platform/dos/DescriptorBudget.h"
#include "platform/dos/HangingCall.h"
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

// chdir; on a file system that may hang, the directory is opened and made
// current by its descriptor on a thread of its own, as both may wait for
// the server. -1 with errno set when it fails or the wait is given up.
int ChangeDirectory(const QByteArray& target)
{
    if (!MayHang(target))
        return ::chdir(target.constData());
    const SharedDirectory directory = OpenDirectoryInBudget(nullptr, target.constData(), true, true);
    if (!directory)
        return -1;
    int result = -1;
    if (!CallWithoutFreezing(true, [directory] { return ::fchdir(directory->fd()); }, result))
        return -1;
    return result;
}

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
        s.drive = d->letter;
        s.directories.insert(d->letter, cwd);
        return;
    }
    // Outside every drive: the first drive's root, where bare names then open.
    const std::vector<DriveInfo>& drives = DriveTable();
    const DriveInfo* first = FindDrive(u'c');
    if (!first && !drives.empty())
        first = &drives.front();
    if (first) {
        s.drive = first->letter;
        if (HasMedium(*first) && ::chdir(first->hostRoot.constData()) == 0)
            s.directories.insert(first->letter, first->hostRoot);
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
    return State().directories.value(drive.letter, drive.hostRoot);
}

QChar CurrentDrive() { return State().drive; }

QString CurrentDirOf(QChar drive)
{
    const DriveInfo* info = FindDrive(drive);
    if (!info)
        return QString();
    if (!HasMedium(*info))
        return DosTextOnDrive(*info, info->hostRoot);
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
    const DriveInfo& drive = *parts.drive;

    if (!HasMedium(drive)) {
        // Nothing below the root of an empty drive; the root itself can be
        // made current, as DOS can select any drive.
        if (!parts.names.isEmpty() || (!parts.driveOnly && !parts.resolved.isEmpty()))
            throw EInOutError(3);
        s.drive = drive.letter;
        s.directories.insert(drive.letter, drive.hostRoot);
        return;
    }

    QByteArray target;
    if (parts.driveOnly) {
        target = CurrentHostDirOf(drive);
        if (ChangeDirectory(target) != 0) {
            // The remembered directory has gone: the drive's root instead.
            target = drive.hostRoot;
            if (ChangeDirectory(target) != 0)
                throw EInOutError(errno == ENOENT ? 15 : DosErrorOfErrno(errno));
        }
    } else {
        target = ResolveDosPath(parts, false).host;
        if (ChangeDirectory(target) != 0)
            throw EInOutError(DosErrorOfErrno(errno));
    }
    s.drive = drive.letter;
    s.directories.insert(drive.letter, target);
}

void ResetCurrentDir()
{
    ClearPathCaches();
    Initialise(RawState());
}
