// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

// The kernel services the program asks for: its own module file name and
// the Windows directory.

// The DOS form of the running program file's real path, at most 255
// characters.
QString GetModuleFileName();
// The running program file's name without its directory, in DOS form; known
// also when the file lies on no drive (GetModuleFileName is empty then).
QString ModuleFileBaseName();
// The running program file's real host path; empty when it cannot be read.
QByteArray ExecutableHostPath();

// The Windows directory: the WINDIR setting (a host or a DOS path) when set,
// otherwise drive_c/windows of the user's Wine prefix (WINEPREFIX, else
// ~/.wine) when that folder exists. Writes the DOS path, without a trailing
// backslash unless it is a root, into buffer and returns its length. When
// the path needs size characters or more (room for the terminating NUL of
// the old interface), the buffer is left alone and the size needed,
// NUL included, is returned. Returns 0 when there is no Windows directory.
unsigned GetWindowsDirectory(QString& buffer, unsigned size);

// The same directory as a host path, for files the platform itself reads
// there (WIN.INI). Empty when there is none.
QByteArray WindowsDirectoryHostPath();
