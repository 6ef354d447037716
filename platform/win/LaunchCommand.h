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
    QByteArray moduleFile;         // the program the usage count looks for
};

// A program file run directly: argv = [program, document] (no document
// argument when document is empty).
LaunchCommand ProgramCommand(const QByteArray& program, const QByteArray& document);

// The command of a desktop entry's Exec line. The line is split into words
// as the desktop entry format quotes them, and then the field codes are
// replaced word by word, so the document never passes through any parsing:
// %f and %F become its host path, %u and %U its file URI, %i the icon
// option, %c the name, %k the entry's own path, %% a percent sign; the
// deprecated and unknown codes vanish. A line without a file code gets the
// document appended. Terminal=true runs the command in a terminal emulator.
// The program comes from the PATH when the line names it without a folder;
// the Path key, when present, is the working folder.
LaunchCommand DesktopEntryCommand(const QByteArray& entry, const QByteArray& document);

// Whether the host file is a desktop entry by its name.
bool IsDesktopEntryName(const QByteArray& hostPath);
