// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFlags>

// The FAT directory attribute byte: what the directory search reports of an
// entry and the sets it selects entries by.
enum FileAttribute : quint8 {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
};
Q_DECLARE_FLAGS(FileAttributes, FileAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(FileAttributes)

constexpr FileAttributes faAnyFile = faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive;
