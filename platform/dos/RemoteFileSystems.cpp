// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/RemoteFileSystems.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {
// Not in every <linux/magic.h>.
constexpr unsigned long LustreMagic = 0x0BD00BD0;
constexpr unsigned long OrangeFsMagic = 0x20030528;
constexpr unsigned long GpfsMagic = 0x47504653;
constexpr unsigned long Gfs2Magic = 0x01161970;
}

bool RemoteFileSystems::IsRemoteType(long type)
{
    switch (static_cast<unsigned long>(type) & 0xffffffffUL) {
    case FUSE_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case NCP_SUPER_MAGIC:
    case OCFS2_SUPER_MAGIC:
    case LustreMagic:
    case OrangeFsMagic:
    case GpfsMagic:
    case Gfs2Magic:
        return true;
    default:
        return false;
    }
}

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
    const bool remote = ::fstatfs(fd, &fs) != 0 || IsRemoteType(long(fs.f_type));
    std::lock_guard<std::mutex> lock(mutex_);
    byDevice_.emplace(device, remote);
    return remote;
}
