#pragma once
#include <QtGlobal>

// How many running processes execute the program that ShellExecute started
// as `instance`: every process of the same program file (same device and
// inode), whoever started it, and the launched process itself while it runs.
// For a desktop entry the program is the one its Exec line names. 0 once all
// of them have ended, and for an error code (32 or less) or an unknown value.
int GetModuleUsage(quintptr instance);
