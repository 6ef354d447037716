// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QMimeData>

#include <memory>

class TListBox;

// Other programs take host paths, not the DOS paths the list shows: the
// marked entries' host paths in list order, one a line as text/plain and as
// file URIs in text/uri-list. An entry on no known drive is left out.
std::unique_ptr<QMimeData> MarkedHostPaths(const TListBox& list);

// Ctrl+C in the list puts MarkedHostPaths on the clipboard; a press on a
// marked entry that moves the start-drag distance drags them out (a copy).
// A press on a marked entry that does not move marks as a click does.
void InstallPathExport(TListBox& list);
