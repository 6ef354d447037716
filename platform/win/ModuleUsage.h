// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

// How many running processes execute the program that ShellExecute started
// as `instance`: every process of the same program file (same device and
// inode), whoever started it, and the launched process itself while it runs.
// For a desktop entry the program is the one its Exec line names, or the one
// that a leading "env" or a shell's "-c" command there starts (not every
// shell of the system); where no such program can be found, only the
// launched process counts. 0 once all of them have ended, and for an error
// code (32 or less) or an unknown value. The copies counted are watched, so
// that the message loop wakes as soon as one of them ends.
int GetModuleUsage(quintptr instance);
