// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>

#include <sys/types.h>

// A program file as the usage count knows it: its device and inode, and for
// a script the names under which its interpreter appears as argv[0] (a
// running script's own executable is the interpreter, so the script shows
// only in the interpreter's argument list).
struct ProgramModule {
    bool valid = false;
    QByteArray path; // as it was looked at
    dev_t device = 0;
    ino_t inode = 0;
    QList<QByteArray> interpreterNames; // empty unless the file starts with "#!"
};

// At most max bytes from the start of a small file (a script's head, a
// /proc entry); empty when it cannot be read.
QByteArray ReadHead(const QByteArray& path, qsizetype max);

// The words of a "#!" line at the start of head (the interpreter first,
// split at blanks); empty when head starts no script.
QList<QByteArray> ShebangWords(const QByteArray& head);

// The module of the program file at hostPath; not valid when it cannot be
// looked at.
ProgramModule ModuleOfFile(const QByteArray& hostPath);

// Whether the process pid executes the module: its executable is that file,
// or the module is a script and the process is its interpreter running it
// (argv[0] one of the interpreter names, argv[1] or argv[2] naming the
// script).
bool ProcessRunsModule(pid_t pid, const ProgramModule& module);

// Every process of the system (as far as it can be looked at) that runs the
// module.
QList<pid_t> ProcessesRunning(const ProgramModule& module);
