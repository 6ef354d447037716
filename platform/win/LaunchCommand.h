// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>

// What starting a program means on the host: the file to execute, its
// argument vector and, where the program names one, its own working folder.
struct LaunchCommand {
    int error = 0;                 // a code of 32 or less when there is nothing to start
    QByteArray executable;         // host path handed to the kernel
    QList<QByteArray> arguments;   // argv, argv[0] included
    QByteArray workingDirectory;   // empty: the folder the caller gives
    QByteArray moduleFile;         // the program the usage count looks for; empty: none but the launched process
};

// A program file run directly: argv = [program, document] (no document
// argument when document is empty).
LaunchCommand ProgramCommand(const QByteArray& program, const QByteArray& document);

// The command of a desktop entry's Exec line. The field codes are replaced
// in the line, then the line is split into words, as GIO does it: each value
// is written as a quoted shell word, escaped for the entry's own quotes
// around its code. Our own addition: where the line starts a shell with a
// "-c" command (sh, bash, dash and the like, also behind env), a code inside
// that command gets its value quoted for the shell's quotes at that place
// as well (escaped inside double quotes, closed and reopened inside single
// ones, one quoted word outside them), so that no name becomes shell code
// whatever quotes the command uses; a code whose place in the command
// cannot be quoted safely (in a here-document, right after a backslash)
// refuses the entry. %f %F %u %U give the document's path (%u and %U its
// file URI when the entry sets X-GIO-NoFuse), %d %D its folder, %n %N its
// name, %i "--icon" and the icon, %c the name, %k the entry's own path, %% a
// percent sign; %v %m and unknown codes vanish. A line that uses none of the
// document codes gets the document appended. Terminal=true runs the command
// in a terminal emulator. The program comes from the PATH when the line
// names it without a folder; the Path key, when present, is the working
// folder.
LaunchCommand DesktopEntryCommand(const QByteArray& entry, const QByteArray& document);

// The program file that an argument vector runs, for the usage count: the
// program itself, the one a leading "env" starts, or the first program of a
// shell's "-c" command. Empty when the command names none that can be found.
QByteArray ProgramNamedBy(const QList<QByteArray>& argv);

// Whether the host file is a desktop entry by its name.
bool IsDesktopEntryName(const QByteArray& hostPath);
