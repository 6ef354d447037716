// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// Help engine commands, as the old system numbered them.
constexpr unsigned HELP_CONTEXT = 0x0001;  // show the topic with context number data
constexpr unsigned HELP_QUIT = 0x0002;     // close the help window
constexpr unsigned HELP_CONTENTS = 0x0003; // show the start of the help file

// Shows the help file in the engine's help window (not modal, one for the
// whole program; a later call brings it to the front at the new topic). The
// help file is an HTML document in UTF-8 with one section per context
// number, marked <a name="context-N">. A bare file name is looked up in the
// current directory, then in the program's data directories. A missing or
// unreadable file, or a context number without a section, is reported in
// the engine's own message box. Returns whether the topic is shown.
bool WinHelp(QWidget* owner, const QString& helpFile, unsigned command, unsigned long data);

// Where WinHelp finds a help file: its host path, empty when there is none.
QString WinHelpLocate(const QString& helpFile);

// The help window while it exists (for tests and HELP_QUIT).
QWidget* WinHelpWindow();

// Replaces the data directories (empty list: the built-in ones again).
void SetWinHelpDataDirectories(const QStringList& directories);
