// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QtGlobal>

class QWidget;

// The shell services the program asks for: which program opens a document,
// and starting a program with a document.

// Show commands of ShellExecute, as the old system numbered them. A launched
// program places its own window; the value is accepted and not used.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;

// Result codes of 32 and less, as the old system numbered them.
constexpr int SE_ERR_OTHER = 1;          // any failure without a code of its own
constexpr int SE_ERR_FNF = 2;            // file not found
constexpr int SE_ERR_PNF = 3;            // directory not found
constexpr int SE_ERR_ACCESSDENIED = 5;   // no permission, or the file is in use
constexpr int SE_ERR_OOM = 8;            // no memory or no process left
constexpr int SE_ERR_BADFORMAT = 11;     // not a program that can be started
constexpr int SE_ERR_BADLOADER = 20;     // the program's loader is broken
constexpr int SE_ERR_NOASSOC = 31;       // no program for this kind of document

// Success of FindExecutable (any value above 32 means success).
constexpr int SE_FOUND = 33;

// The program that opens the document `file` (a bare file name) in the DOS
// directory `directory` ("c:" alone is the root of drive c:; empty is the
// current directory). A program file (a native binary or a "#!" script with
// the execute bit, whose name claims no document type) is its own program;
// any other file, a desktop entry included, is a document and gets the
// default application of its content type. Writes the DOS path of that
// program (for an application: of its desktop entry) into `result` as at
// most 249 bytes of the Windows character set (Windows-1252; a character it
// cannot hold becomes "?") and a NUL, and returns a value above 32; the text
// written leads ShellExecute back to that exact program, whatever it holds.
// On failure returns SE_ERR_FNF (no such document), SE_ERR_PNF (no such
// directory), SE_ERR_ACCESSDENIED or SE_ERR_NOASSOC (no program, or one
// whose path does not fit), and leaves `result` untouched.
int FindExecutable(const QString& file, const QString& directory, char* result);

// Starts the program `file` (a bare file name) of the DOS directory
// `directory`, in that directory. `operation` is null or "open". A desktop
// entry starts the command of its Exec line (in its Path folder when it names
// one); any other file is executed itself. `parameters`, when not empty, is
// the DOS path of a document and reaches the program as exactly one argument,
// its host path, unchanged: no name ever becomes code, not even in an entry's
// own `sh -c`. Returns an instance above 32 for GetModuleUsage, or an error
// code of 32 or less (see above), also for a start that fails once the
// process exists (a script its interpreter cannot read, an interpreter that
// "env" cannot find). `owner` and `showCommand` are accepted and not used.
quintptr ShellExecute(QWidget* owner, const char* operation, const QString& file, const QString& parameters,
                      const QString& directory, int showCommand);
