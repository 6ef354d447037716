// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QChar>
#include <QString>

// DOS keeps a current directory per drive and one current drive. The
// process's working directory follows the current drive's current directory,
// so that bare file names open relative to it. At first use both come from
// the process's working directory, mapped through the drive table.

// "x:\dir\Sub": the current drive's letter, colon, backslash and the current
// directory in the host's spelling; the drive's root when it cannot report
// more (a drive without medium).
QString GetCurrentDir();
// The current drive's letter (lower case).
QChar CurrentDrive();
// The current directory of a drive as GetCurrentDir gives it; empty for a
// drive that does not exist.
QString CurrentDirOf(QChar drive);

// Changes the current directory: absolute or relative, with or without a
// drive ("\" is the current drive's root, "x:" alone makes drive x current
// in its own current directory). A path that names a drive makes that drive
// current. Raises EInOutError: 3 when a directory on the way does not exist,
// 15 when the drive is unknown or cannot be made current, the mapped error
// of the host otherwise (5 for missing permission). On failure nothing
// changes. A drive without medium can be made current at its root; the
// process's working directory then stays where it was, as it has nowhere to
// follow.
void ChDir(const QString& path);

// Takes the current drive and directories anew from the process's working
// directory and forgets every drive's remembered directory (tests).
void ResetCurrentDir();
inline void ResetCurrentDirectories() { ResetCurrentDir(); }
