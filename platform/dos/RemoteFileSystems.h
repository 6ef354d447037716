// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <mutex>
#include <unordered_map>

// Network file systems and FUSE: the kernel's change notification does not
// hear of changes made on the server, by another client or behind the FUSE
// daemon, so nothing read there can be trusted to stay what a read now
// would give. Told by the file system's magic (ServedFileSystems.h), asked
// once per device.
//
// Safe to call from any thread at once.
class RemoteFileSystems {
public:
    // What a caller remembers of the last device it asked about: the
    // directories of a walk mostly lie on one.
    struct Last {
        dev_t device = 0;
        bool known = false;
        bool remote = false;
    };
    // Whether the open file `fd` lies on such a file system; true when that
    // cannot be told.
    bool contains(int fd, Last& last);

private:
    bool lookUp(int fd, dev_t device);

    std::mutex mutex_;
    // Guarded by mutex_.
    std::unordered_map<dev_t, bool> byDevice_;
};
