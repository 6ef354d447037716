// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>

// Reading a command's words as the programs that take them do: env in front
// of the program, a shell's options and its "-c" command.

// The last part of a host path: what follows its last "/".
QByteArray BaseName(const QByteArray& path);

// The word that names the program of words[first...]: words[first] itself,
// or, when that is env, the first word after env's options (with their
// values) and its NAME=VALUE assignments. words.size() when there is none.
qsizetype ProgramWord(const QList<QByteArray>& words, qsizetype first = 0);

// Whether the program is a shell that takes sh's "-c" and quotes as sh does.
bool IsShell(const QByteArray& program);

// The word that a shell at words[shell] runs as its command: the first word
// after its options when they include "-c" (words.size() when none
// follows them); -1 when the options do not include "-c".
qsizetype ShellCommandWord(const QList<QByteArray>& words, qsizetype shell);
