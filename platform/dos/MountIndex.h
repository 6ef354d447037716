// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QHash>
#include <QSet>

#include <vector>

// What the directory search needs of the mount table: which directories are
// mount points (another file system starts there) and which of them hold a
// pseudo file system (proc, sysfs, ...), by their parent directory.
struct MountIndex {
    QSet<QByteArray> mountPoints;
    QHash<QByteArray, QSet<QByteArray>> pseudoNamesByParent;
    // Mount points of file systems that another machine or a daemon serves.
    std::vector<QByteArray> servedMountPoints;

    bool isMountPoint(const QByteArray& hostPath) const { return mountPoints.contains(hostPath); }
    // The names of the pseudo-file-system mount points directly inside a
    // directory; nullptr when there are none.
    const QSet<QByteArray>* pseudoNamesIn(const QByteArray& directory) const;
    // Whether the path lies on or below such a mount point: a call there
    // can block for as long as the server does not answer.
    bool mayHang(const QByteArray& hostPath) const;
};

// The index of the current mount table. Asking for it polls the kernel's
// change notification once; the index is rebuilt only after a change.
const MountIndex& CurrentMountIndex();
