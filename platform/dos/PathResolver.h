#pragma once
#include "platform/dos/Drives.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// The inside of DOS path resolution, shared by the path, current-directory
// and directory-search services.

// A DOS path taken apart: the drive, the host components below the drive's
// root that are already in the host's spelling (from the drive's current
// directory), and the DOS names below them still to be resolved. "." is
// dropped and ".." takes back one component, never above the root.
struct DosPathParts {
    const DriveInfo* Drive = nullptr;
    QList<QByteArray> Resolved;
    QStringList Names;
    // Whether the path named its drive ("x:...").
    bool NamedDrive = false;
    // Whether the path was drive and colon and nothing else.
    bool DriveOnly = false;
};

// False when the path names a drive that does not exist or no drive is
// current.
bool ParseDosPath(QStringView dosPath, DosPathParts& parts);

struct ResolvedPath {
    QByteArray Host;
    bool Exists = false;
    // The lstat of Host when it exists (and was asked for).
    struct stat Stat {};
};

// Case-insensitive resolution: the whole path as spelled when it exists
// (one lstat), otherwise per component the exact spelling, then the first
// equal-ignoring-case entry in byte order; a missing component and all
// below it keep their spelling. Directory look-ups are remembered and
// checked against the directory's inode and modification time.
// `wantStat`: whether Stat must be filled; without it a name that a valid
// remembered listing holds is taken from there without a look at its inode.
ResolvedPath ResolveDosPath(const DosPathParts& parts, bool wantStat = true);

// The host path of a drive root followed by components.
QByteArray JoinHost(const QByteArray& root, const QList<QByteArray>& components);
// The host components of a host path below a drive root (empty at the root).
QList<QByteArray> ComponentsBelow(const QByteArray& root, const QByteArray& host);
// "x:\dir\Sub": the drive letter, colon, backslash and the DOS names of the
// components below the drive's root.
QString DosTextOnDrive(const DriveInfo& drive, const QByteArray& host);
// The lexically normalised form of an absolute host path.
QByteArray NormalHostPath(const QByteArray& host);

// Forgets every remembered look-up (tests; a reloaded drive table).
void ClearPathCaches();

// How many directories the DOS services have read (look-ups and searches),
// so that tests and benchmarks can see what was remembered.
quint64 DirectoryReadCount();
void NoteDirectoryRead();

// Kept by the current-directory service: the current drive (null when the
// table is empty) and a drive's current directory as a host path.
QChar CurrentDriveLetter();
QByteArray CurrentHostDirOf(const DriveInfo& drive);
