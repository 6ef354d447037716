// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/RemoteFileSystems.h"

#include "platform/dos/ServedFileSystems.h"

#include <sys/stat.h>
#include <sys/vfs.h>

// Answers from the caller's own Last first, without a lock, then from the map shared by all
// threads, and asks the file system last. A Last is unguarded, so threads must not share one.
bool RemoteFileSystems::contains(int fd, Last& last)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return true;
    if (last.known && last.device == st.st_dev)
        return last.remote;
    last = {st.st_dev, true, lookUp(fd, st.st_dev)};
    return last.remote;
}

bool RemoteFileSystems::lookUp(int fd, dev_t device)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = byDevice_.find(device);
        if (it != byDevice_.end())
            return it->second;
    }
    // Asked outside the lock: on a dead mount this may hang.
    struct statfs fs;
    // Two threads may both ask about a new device; emplace() keeps the first answer.
    const bool remote = ::fstatfs(fd, &fs) != 0 || IsServedMagic(long(fs.f_type));
    std::lock_guard<std::mutex> lock(mutex_);
    byDevice_.emplace(device, remote);
    return remote;
}
