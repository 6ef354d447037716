// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/Drives.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// DOS path text: taken apart, formatted from host paths, host paths
// normalised. Nothing here reads the file system.

// A DOS path taken apart: the drive, the host components below the drive's
// root that are already in the host's spelling (from the drive's current
// directory), and the DOS names below them still to be resolved. "." is
// dropped and ".." takes back one component, never above the root.
struct DosPathParts {
    const DriveInfo* drive = nullptr;
    QList<QByteArray> resolved;
    QStringList names;
    // Whether the path named its drive ("x:...").
    bool namedDrive = false;
    // Whether the path was drive and colon and nothing else.
    bool driveOnly = false;
};

// False when the path names a drive that does not exist or no drive is
// current.
bool ParseDosPath(QStringView dosPath, DosPathParts& parts);

// What names a directory of a parsed path exactly as written: the drive, the
// host components and the first `names` DOS names. Two texts that differ
// only in case may name two directories, so case counts.
QString DirectoryKey(const DosPathParts& parts, qsizetype names);
// The key of a plain absolute directory text ("x:\\dir\\sub", with or
// without the last backslash: no "." or "..", no empty names, no "/") without
// taking it apart; empty for any other text.
QString PlainDirectoryKey(QStringView directoryText);
// The key of a directory's subdirectory of that DOS name.
QString ChildKey(const QString& directoryKey, QStringView name);

// The host path of a drive root followed by components.
QByteArray JoinHost(const QByteArray& root, const QList<QByteArray>& components);
// The host path of a directory and one name in it.
QByteArray HostChild(const QByteArray& directory, const QByteArray& name);
// The host components of a host path below a drive root (empty at the root).
QList<QByteArray> ComponentsBelow(const QByteArray& root, const QByteArray& host);
// "x:\dir\Sub": the drive letter, colon, backslash and the DOS names of the
// components below the drive's root.
QString DosTextOnDrive(const DriveInfo& drive, const QByteArray& host);
// The lexically normalised form of an absolute host path.
QByteArray NormalHostPath(const QByteArray& host);
// The drive whose root is the longest prefix of an absolute, normalised host
// path; nullptr when the path lies on no drive.
const DriveInfo* DriveHolding(const QByteArray& host);

// Kept by the current-directory service: the current drive (null when the
// table is empty) and a drive's current directory as a host path.
QChar CurrentDriveLetter();
QByteArray CurrentHostDirOf(const DriveInfo& drive);
