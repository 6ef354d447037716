#pragma once
#include <QByteArray>

// DOS attributes that a host file system keeps beside the Unix ones: the FAT
// attribute byte on vfat and msdos mounts, and the user.DOSATTRIB extended
// attribute that Samba writes.

// The attribute bits of a user.DOSATTRIB value (the hexadecimal text of old
// versions, or the encoded record of versions 1 to 5), -1 when it is not one.
int ParseDosAttrib(const QByteArray& value);

// The stored attributes of a host path, -1 when none are kept. `fat`: the
// path lies on a FAT file system; `follow`: a link counts as its target.
int StoredAttributesOf(const QByteArray& hostPath, bool fat, bool follow = false);

// Whether a directory's entries carry stored attributes worth reading for
// every entry: FAT, or a directory that keeps user.DOSATTRIB itself (one
// that Samba manages).
bool KeepsStoredAttributes(const QByteArray& directory, bool fat);

// Whether an open file system is FAT (statfs type).
bool IsFatFileSystem(long fsType);
