// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>

#include <vector>

// The host's mount table (/proc/self/mountinfo).
struct MountEntry {
    QByteArray mountPoint; // host path, escapes decoded
    QByteArray fsType;     // "ext4", "fuse.sshfs", ...
    QByteArray source;     // "/dev/sdb1", "//server/share", ...
    quint32 deviceMajor = 0;
    quint32 deviceMinor = 0;
};

// The entries of a mountinfo text, in its order (later entries lie on top).
std::vector<MountEntry> ParseMountInfo(const QByteArray& text);

// The mounts of this process, read again when the kernel reports a change.
const std::vector<MountEntry>& CurrentMounts();

// Counts every re-read of the mount table, so that what was derived from it
// can tell that it is stale.
quint64 MountTableGeneration();

// File systems that hold no files of their own but views of the kernel
// (proc, sysfs, devtmpfs, cgroup, ...), and automount points not yet mounted.
bool IsPseudoFileSystem(const QByteArray& fsType);

// The mount that holds a host path: the entry with the longest mount point
// that is the path or one of its parents (the topmost one there); nullptr
// when there is none.
const MountEntry* MountOf(const std::vector<MountEntry>& mounts, const QByteArray& hostPath);

// Decodes the octal escapes (\040 for a blank) of mountinfo and of the
// names under /dev/disk/by-label (\x20).
QByteArray DecodeMountEscapes(const QByteArray& text);
