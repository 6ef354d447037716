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

// The command of a desktop entry's Exec line, expanded as GIO expands it:
// first the field codes are replaced in the line, each by its value quoted
// as a shell word, then the line is split into words. A code inside a quoted
// part of the line gets that quoted word escaped for the quotes around it,
// so that `sh -c "viewer %f"` hands the shell a quoted path and no name ever
// becomes shell code. %f %F %u %U give the document's path (%u and %U its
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
