// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArrayView>

// File systems that another machine or a local daemon serves: network and
// cluster file systems, FUSE. A call there waits for the server's answer,
// which may never come, and the kernel's change notification does not hear
// of changes made on the server, by another client or behind the daemon.
// One table names each of them twice: by the type the mount table shows
// and by the magic number that fstatfs gives for a file open on it.

// Whether a mount table type ("nfs4", "fuse.sshfs", ...) is one of them.
bool IsServedMountType(QByteArrayView mountType);

// Whether a file system magic (statfs f_type) is one of them.
bool IsServedMagic(long magic);
