// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/win/LaunchModule.h"

#include <QList>

#include <sys/types.h>

// The processes that run a program, as ProcessesRunning finds them, without
// looking at every process of the system on each call. The set changes only
// when a process opens the program file (every start of it, of a script by
// its interpreter too, does) or when one of the processes found ends; the
// first is told by an inotify watch on the file, the second by a pidfd of
// each process found. Between such events the last look stands, renewed
// every two seconds all the same, for a process that has replaced its
// program by another. A message loop, where there is one, wakes as soon as
// a process found ends.
QList<pid_t> CopiesRunning(const ProgramModule& module);
