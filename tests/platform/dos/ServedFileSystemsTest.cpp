// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/ServedFileSystems.h"

#include <gtest/gtest.h>

#include <linux/magic.h>

#include <cstdint>
#include <string>

// One table tells served file systems by mount type and by magic; local
// disks and the kernel's own views are neither.
namespace {

// Checks two lookups against tables written by hand: IsServedMountType by the type text of a
// mount, IsServedMagic by the file system's magic number. Each half has the same shape: a case
// struct, a parameterised fixture, one test body that compares the answer with `served`, and an
// instantiation that supplies the rows. The halves share no state, so a file system that both
// lookups must know needs a row in each table.
struct TypeCase {
    // Becomes the end of the generated test name, where gtest takes no dots: "fuse.sshfs"
    // therefore runs as "sshfs". It must be unique within its table.
    const char* name;
    const char* mountType;
    bool served;
};

class ServedMountType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ServedMountType, IsToldByTheMountTable)
{
    EXPECT_EQ(IsServedMountType(GetParam().mountType), GetParam().served);
}

// "nfs4x" and "nfsd" fail any lookup that compares only the beginning with "nfs", while
// "fuse.sshfs" and "fuse.bindfs" require that a subtype after "fuse." is accepted.
INSTANTIATE_TEST_SUITE_P(
    Types, ServedMountType,
    ::testing::Values(TypeCase{"nfs", "nfs", true}, TypeCase{"nfs4", "nfs4", true}, TypeCase{"cifs", "cifs", true},
                      TypeCase{"smb3", "smb3", true}, TypeCase{"ninep", "9p", true}, TypeCase{"fuse", "fuse", true},
                      TypeCase{"fuseblk", "fuseblk", true}, TypeCase{"sshfs", "fuse.sshfs", true},
                      TypeCase{"bindfs", "fuse.bindfs", true}, TypeCase{"virtiofs", "virtiofs", true},
                      TypeCase{"ceph", "ceph", true}, TypeCase{"gfs2", "gfs2", true},
                      TypeCase{"ext4", "ext4", false}, TypeCase{"btrfs", "btrfs", false},
                      TypeCase{"tmpfs", "tmpfs", false}, TypeCase{"vfat", "vfat", false},
                      // FUSE's control file system is the kernel's, not a daemon's.
                      TypeCase{"fusectl", "fusectl", false}, TypeCase{"nfsd", "nfsd", false},
                      TypeCase{"nfsPrefixOnly", "nfs4x", false}, TypeCase{"empty", "", false}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

struct MagicCase {
    const char* name;
    // Wide enough for both forms of one pattern where long has 64 bits: 0xFF534D42 is 4283649346
    // as it stands and -11317950 once it has passed through int32_t.
    long magic;
    bool served;
};

class ServedMagic : public ::testing::TestWithParam<MagicCase> {};

TEST_P(ServedMagic, IsToldByFstatfs)
{
    EXPECT_EQ(IsServedMagic(GetParam().magic), GetParam().served);
}

INSTANTIATE_TEST_SUITE_P(
    Magics, ServedMagic,
    ::testing::Values(MagicCase{"fuse", long(FUSE_SUPER_MAGIC), true}, MagicCase{"nfs", long(NFS_SUPER_MAGIC), true},
                      MagicCase{"cifs", long(CIFS_SUPER_MAGIC), true},
                      // f_type is signed: the high patterns arrive sign-extended.
                      MagicCase{"cifsSignExtended", long(int32_t(CIFS_SUPER_MAGIC)), true},
                      MagicCase{"smb2", long(int32_t(SMB2_SUPER_MAGIC)), true},
                      MagicCase{"ninep", long(V9FS_MAGIC), true}, MagicCase{"ceph", long(CEPH_SUPER_MAGIC), true},
                      MagicCase{"ext4", long(EXT4_SUPER_MAGIC), false}, MagicCase{"btrfs", long(BTRFS_SUPER_MAGIC), false},
                      MagicCase{"tmpfs", long(TMPFS_MAGIC), false}, MagicCase{"vfat", long(MSDOS_SUPER_MAGIC), false},
                      MagicCase{"proc", long(PROC_SUPER_MAGIC), false}),
    [](const ::testing::TestParamInfo<MagicCase>& info) { return std::string(info.param.name); });
}
