// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/win/LaunchCommand.h"
#include "platform/win/LaunchModule.h"

#include <QList>
#include <QtGlobal>

#include <memory>
#include <sys/types.h>

// The processes that ShellExecute started. Each is reaped through a pidfd:
// the message loop watches it and reaps the process as soon as it ends, and
// every look at the table reaps what has ended meanwhile (for callers
// without a message loop). No thread waits, other children and every
// SIGCHLD handler are left alone, and none stays a zombie.
struct LaunchedProcess {
    pid_t pid = 0;
    ProgramModule module;
    bool running = true;
};

// The launch error code of an errno value from starting a program.
int ShellErrorOfErrno(int err);

// Starts the command in workingDirectory (empty: the current folder). Returns
// the instance, a value above 32, or an error code of 32 or less, also when
// the start fails right after the process was made: a script that only its
// interpreter would read and cannot, or a "#!/usr/bin/env" line whose
// program is nowhere on the PATH. The child gets our environment, default
// signal handling and no descriptor beyond stdin, stdout and stderr.
quintptr StartLaunch(const LaunchCommand& command, const QByteArray& workingDirectory);

// The launched process an instance names; null for anything else.
std::shared_ptr<const LaunchedProcess> LaunchedProcessOf(quintptr instance);

// Every process launched so far, ended ones included.
QList<std::shared_ptr<const LaunchedProcess>> LaunchedProcesses();
