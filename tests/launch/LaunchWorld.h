// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/ViewerRecords.h"
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

// What opening a found file needs around the program: a MIME database of
// a few types only (XDG_DATA_DIRS), copies of the test viewer in folders
// of this test program's own (so that no test program running beside it
// starts the same program file), their desktop entries under XDG_DATA_HOME
// (text/plain through mimeinfo.cache, the second type through a
// mimeapps.list default under XDG_CONFIG_HOME), an entry that runs the
// viewer through `sh -c`, and a third viewer with its entry in a data folder
// whose name the Windows character set cannot hold. GIO reads these folders
// once, so the world is made once per process, before anything asks GIO.
namespace launchtest {

// Builds the world in the test home; returns what went wrong, or nothing.
QString PrepareWorld();

QByteArray Home();
QByteArray ViewerProgram();       // opens *.txt (text/plain)
QByteArray SecondViewerProgram(); // opens *.qxv, another program file
QByteArray ApplicationsDir();     // XDG_DATA_HOME/applications
QByteArray ViewerEntry();
QByteArray SecondViewerEntry();
QByteArray ShellEntry();          // opens *.qxs: Exec=/bin/sh -c "<viewer> %f"
QByteArray ForeignViewerProgram(); // opens *.qxw, in a folder named with "Ω" and "ł"
QByteArray ForeignViewerEntry();

// The drive table for a test: c: is cRoot, d: the test home, where the
// viewers and their desktop entries live.
void UseDrives(const QByteArray& cRoot);


} // namespace launchtest
