// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

// DOS paths ("c:\dir\file") on the host file system.

// The host path of a DOS path. Components resolve case-insensitively (exact
// spelling first, otherwise the first equal-ignoring-case entry in byte
// order); a component that does not exist keeps the spelling given. A path
// without drive lies on the current drive, a relative one below the drive's
// current directory. "/" separates like "\"; "." is dropped and ".." goes
// up one level, never above the drive's root. Empty when the drive is
// unknown.
QByteArray HostPathOf(const QString& dosPath);

// The DOS path of an absolute host path (a relative one lies below the
// process's working directory): the drive whose root is the longest prefix,
// then the names (escaped where needed), backslash-separated. Empty when the
// path lies on no drive.
QString DosPathOf(const QByteArray& hostPath);

// The host name of the entry a DOS name names in the host folder `folder`,
// as a path component resolves: exact spelling first, otherwise the first
// entry equal to it ignoring case, in byte order. Empty when the folder
// holds none or cannot be read.
QByteArray HostEntryIn(const QByteArray& folder, QStringView dosName);
