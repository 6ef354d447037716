// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>

// DOS attributes that a host file system keeps beside the Unix ones: the FAT
// attribute byte on vfat and msdos mounts, and the user.DOSATTRIB extended
// attribute that Samba writes.

// The attribute bits of a user.DOSATTRIB value (the hexadecimal text of old
// versions, or the encoded record of versions 1 to 5), -1 when it is not one.
int ParseDosAttrib(const QByteArray& value);

// The stored attributes of an open file or directory, -1 when none are
// kept. `fat`: it lies on a FAT file system.
int StoredAttributesOfOpen(int fd, bool fat);

// The stored attributes of the entry `name` of a directory whose host path
// is `directory`, open as `directoryFd` (-1: no longer open); -1 when none
// are kept. `follow`: a link counts as its target.
int StoredAttributesOfEntry(int directoryFd, const QByteArray& directory, const QByteArray& name, bool fat,
                            bool follow);
