// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/ViewerRecords.h"
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

// The world the shell tests run in, made once per test program before GIO
// first looks at it (GIO reads the XDG folders once): a MIME database of
// our own few types only, as XDG_DATA_DIRS; the test viewers copied into a folder of
// this program's own (so no test running beside it starts the same program
// file); desktop entries for them under XDG_DATA_HOME with mimeinfo.cache
// built by update-desktop-database; a mimeapps.list default under
// XDG_CONFIG_HOME.
namespace shelltest {

QByteArray ViewerProgram();   // host path of the compiled viewer's copy
QByteArray ScriptViewer();    // host path of the script viewer's copy
QByteArray ApplicationsDir(); // XDG_DATA_HOME/applications
QByteArray ViewerEntry();     // the entry for text/plain (mimeinfo.cache)
QByteArray PictureEntry();    // the entry for *.qxp (mimeapps.list default, %U)
QByteArray UmlautEntry();     // the entry for *.qxum, in "Bücher €uro łódź"
QByteArray LongEntry();       // the entry for *.qxl, its DOS path over 249 characters



// Makes a file (and its folders), executable (mode 0755) or with the mode given.
void WriteExecutable(const QByteArray& path, const QByteArray& content);
void WriteFile(const QByteArray& path, const QByteArray& content, int mode = 0644);

} // namespace shelltest
