// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/ServedFileSystems.h"

#include <linux/magic.h>

#include <array>
#include <string_view>

namespace {
// Not in every <linux/magic.h>.
constexpr unsigned long LustreMagic = 0x0BD00BD0;
constexpr unsigned long OrangeFsMagic = 0x20030528;
constexpr unsigned long GpfsMagic = 0x47504653;
constexpr unsigned long Gfs2Magic = 0x01161970;

struct ServedFileSystem {
    unsigned long magic;
    // The types the mount table shows for it; unused places are empty.
    std::array<std::string_view, 5> mountTypes;
};

// FUSE has a type of its own per daemon as well ("fuse.sshfs"), see
// IsServedMountType; virtiofs, GlusterFS and davfs2 (where it uses FUSE)
// report FUSE's magic.
constexpr ServedFileSystem Served[] = {
    {FUSE_SUPER_MAGIC, {"fuse", "fuseblk", "virtiofs", "glusterfs", "davfs"}},
    {NFS_SUPER_MAGIC, {"nfs", "nfs4"}},
    {SMB_SUPER_MAGIC, {"smbfs"}},
    {CIFS_SUPER_MAGIC, {"cifs", "smb3"}},
    // What an SMB 2 or later share may report, mounted as cifs or smb3.
    {SMB2_SUPER_MAGIC, {}},
    {V9FS_MAGIC, {"9p"}},
    {CEPH_SUPER_MAGIC, {"ceph"}},
    // OpenAFS and the kernel's own AFS client.
    {AFS_SUPER_MAGIC, {"afs"}},
    {AFS_FS_MAGIC, {"afs"}},
    {CODA_SUPER_MAGIC, {"coda"}},
    {NCP_SUPER_MAGIC, {"ncpfs"}},
    {OCFS2_SUPER_MAGIC, {"ocfs2"}},
    {LustreMagic, {"lustre"}},
    {OrangeFsMagic, {"pvfs2"}},
    {GpfsMagic, {"gpfs"}},
    {Gfs2Magic, {"gfs2"}},
};
}

bool IsServedMountType(QByteArrayView mountType)
{
    if (mountType.startsWith("fuse."))
        return true;
    const std::string_view type(mountType.data(), size_t(mountType.size()));
    for (const ServedFileSystem& fs : Served)
        for (std::string_view name : fs.mountTypes)
            if (!name.empty() && name == type)
                return true;
    return false;
}

bool IsServedMagic(long magic)
{
    // f_type is a signed word; the magics are 32-bit patterns.
    const unsigned long pattern = static_cast<unsigned long>(magic) & 0xffffffffUL;
    for (const ServedFileSystem& fs : Served)
        if (fs.magic == pattern)
            return true;
    return false;
}
