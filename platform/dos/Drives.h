// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/Mounts.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <functional>
#include <vector>

enum class DriveKind { Floppy, HardDisk, Network, CdRom, RamDisk };

struct DriveInfo {
    QChar letter;        // lower case
    QByteArray hostRoot; // absolute host path, no trailing "/" except for "/"
    DriveKind kind = DriveKind::HardDisk;
    QString label;       // volume label or network share name; may be empty
};

// The drives in letter order, read once: c: is the host root, d: onwards the
// file systems mounted under /media, /run/media and /mnt, in order of mount
// point. The platform setting QUENDRIX_DRIVES ("c=/;d=/srv/data") replaces
// the table. A drive whose root does not exist is a drive without medium.
const std::vector<DriveInfo>& DriveTable();
// Reads the table again (tests change QUENDRIX_DRIVES).
void ReloadDriveTable();
// Counts the reloads, so that what was derived from the table can tell that
// it is stale.
int DriveTableGeneration();
// The drive of a letter (either case), nullptr when there is none.
const DriveInfo* FindDrive(QChar letter);
// Whether the drive's root exists (a medium is in the drive).
bool HasMedium(const DriveInfo& drive);

// The building blocks of the table, for tests.
DriveKind DriveKindOf(const QByteArray& fsType);
// The share name of a network source: "//server/share" gives "share",
// "host:/export/home" gives "home".
QString ShareNameOf(const QByteArray& source);
using LabelLookup = std::function<QString(const MountEntry&)>;
std::vector<DriveInfo> DefaultDriveTable(const std::vector<MountEntry>& mounts, const LabelLookup& labelOf);
std::vector<DriveInfo> DriveTableFromSetting(const QByteArray& setting, const std::vector<MountEntry>& mounts,
                                             const LabelLookup& labelOf);
