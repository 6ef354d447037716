// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/Drives.h"

#include <QString>
#include <QStringList>

// Text rules of the directory list.

// The lower-case form of a DOS path or name. A character is lowered only
// where the lower form folds to the same character, so that the lowered path
// still resolves to the directory it came from; everything else (stand-ins
// for host bytes, characters without a simple lower form) stays as it is.
QString DosLowerCase(const QString& text);

// Sorts directory names for the list in the list order (CompareListText) and
// drops names that are equal ignoring case (the list shows lower
// case, so both would be one entry and lead to the same place).
void SortDirectoryNames(QStringList& names);

// The text of a drive box entry: "c:", with the volume label in brackets
// ("c: [system]") or a network drive's share name after a blank ("n: share").
QString DriveEntryText(const DriveInfo& drive);
