// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/Drives.h"

#include "DriveSetting.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace {
// Checks the way from mount information to the table of drive letters. The fixed text here, in the
// format of /proc/self/mountinfo, goes through ParseMountInfo, and the entries then feed MountOf,
// DefaultDriveTable and DriveTableFromSetting, with LabelFromSource supplying the labels. The last
// two tests use the process-wide table instead; there DriveSetting sets the environment and
// reloads, and on leaving the test puts both back.
const QByteArray SampleMountInfo =
    "22 28 0:21 / /proc rw,relatime shared:12 - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime shared:2 - sysfs sysfs rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 28 8:17 / /media/usb\\040stick rw,nosuid - vfat /dev/sdb1 rw,fmask=0022\n"
    "41 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "42 28 0:50 / /mnt/share rw - cifs //server/Public rw\n"
    "43 28 0:51 / /mnt/nas rw - nfs4 nas:/export/home rw\n"
    "44 28 0:52 / /mnt/ram rw - tmpfs tmpfs rw\n"
    "45 28 0:53 / /mnt/auto rw - autofs systemd-1 rw\n"
    "46 28 0:54 / /run/media/me/DISK rw - ext4 /dev/sdc1 rw\n"
    "47 28 0:55 / /srv/other rw - xfs /dev/sdd1 rw\n"
    "48 42 0:56 / /mnt/share rw - cifs //server/Private rw\n"
    "garbage line\n";

// Gives predictable labels: a network mount is named after its share, /dev/sdb1 is "STICK", and
// any other source has no label.
QString LabelFromSource(const MountEntry& m)
{
    if (DriveKindOf(m.fsType) == DriveKind::Network)
        return ShareNameOf(m.source);
    return m.source == "/dev/sdb1" ? QStringLiteral("STICK") : QString();
}
}

TEST(Drives, ParsesMountInfo)
{
    const std::vector<MountEntry> mounts = ParseMountInfo(SampleMountInfo);
    // Thirteen lines go in; the last has none of the expected fields and is skipped without
    // spoiling the rest.
    ASSERT_EQ(mounts.size(), 12u);
    EXPECT_EQ(mounts[0].mountPoint, QByteArray("/proc"));
    EXPECT_EQ(mounts[0].fsType, QByteArray("proc"));
    // This line has no "shared:" field before the lone dash, unlike the first one, so the type and
    // source must be found from the dash and not by a fixed column.
    EXPECT_EQ(mounts[3].mountPoint, QByteArray("/media/usb stick"));
    EXPECT_EQ(mounts[3].source, QByteArray("/dev/sdb1"));
    EXPECT_EQ(mounts[3].deviceMajor, 8u);
    EXPECT_EQ(mounts[3].deviceMinor, 17u);
    EXPECT_EQ(mounts[5].source, QByteArray("//server/Public"));

    EXPECT_EQ(MountOf(mounts, "/media/usb stick/dir")->fsType, QByteArray("vfat"));
    // "/media/usb" is a prefix of "/media/usb stick" as text but not as a path, so the answer is
    // the root mount. A match has to end at a slash or at the end of the path.
    EXPECT_EQ(MountOf(mounts, "/media/usb")->fsType, QByteArray("ext4"));
    EXPECT_EQ(MountOf(mounts, "/proc/self")->fsType, QByteArray("proc"));
    EXPECT_EQ(MountOf(mounts, "/")->fsType, QByteArray("ext4"));
    // The later mount at the same point lies on top.
    EXPECT_EQ(MountOf(mounts, "/mnt/share/x")->source, QByteArray("//server/Private"));
}

TEST(Drives, DecodesTheEscapesOfMountPointsAndLabels)
{
    // Two forms are decoded: a backslash with three octal digits, as in mount points, and "\x"
    // with two hex digits, as in labels. So \040 is 32, a blank, and \x2f is 47, a slash. An
    // escape that is cut short or has a digit outside its base, such as the 8 in \089, stays as it
    // is.
    struct Case {
        QByteArray in, out;
    } cases[] = {
        {"/media/usb\\040stick", "/media/usb stick"},
        {"tab\\011and\\134back", "tab\tand\\back"},
        {"My\\x20Disk", "My Disk"},
        {"a\\x2fb", "a/b"},
        {"\\xC3\\xA4", "\xC3\xA4"},
        {"plain", "plain"},
        {"broken\\0", "broken\\0"},
        {"broken\\x4", "broken\\x4"},
        {"nine\\089", "nine\\089"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeMountEscapes(c.in), c.out) << c.in.constData();
}

TEST(Drives, KindsAndShareNames)
{
    // The file system type alone decides here, so a vfat stick counts as a hard disk; Floppy never
    // comes out of these types.
    struct Kind {
        const char* type;
        DriveKind kind;
    } kinds[] = {
        {"iso9660", DriveKind::CdRom}, {"udf", DriveKind::CdRom},       {"nfs", DriveKind::Network},
        {"nfs4", DriveKind::Network},  {"cifs", DriveKind::Network},    {"smb3", DriveKind::Network},
        {"fuse.sshfs", DriveKind::Network}, {"9p", DriveKind::Network}, {"tmpfs", DriveKind::RamDisk},
        {"ramfs", DriveKind::RamDisk}, {"ext4", DriveKind::HardDisk},   {"vfat", DriveKind::HardDisk},
    };
    for (const Kind& k : kinds)
        EXPECT_EQ(DriveKindOf(k.type), k.kind) << k.type;

    // The name is the last path component, after any trailing slash is dropped. With no path left
    // after the colon the host is used, without the user: "me@host:" gives "host". A source with
    // neither slash nor colon is taken whole.
    struct Share {
        const char* source;
        const char* name;
    } shares[] = {
        {"//server/Public", "Public"}, {"//server/Public/", "Public"}, {"nas:/export/home", "home"},
        {"me@host:/srv/data", "data"}, {"me@host:", "host"},          {"nas:/", "nas"},
        {"hostshare", "hostshare"},
    };
    for (const Share& s : shares)
        EXPECT_EQ(ShareNameOf(s.source), QString::fromLatin1(s.name)) << s.source;
}

TEST(Drives, DefaultTableHasTheRootThenTheMediaInMountPointOrder)
{
    // Twelve mounts become seven drives. proc, sysfs and autofs are left out, and so is
    // /srv/other, a real disk but not at a place for media; the two mounts at /mnt/share make one
    // drive, described by the upper one. The root is c, and the rest get letters from d on by
    // mount point, not by their order in the text.
    const std::vector<DriveInfo> drives = DefaultDriveTable(ParseMountInfo(SampleMountInfo), LabelFromSource);
    struct Expected {
        char letter;
        const char* root;
        DriveKind kind;
        const char* label;
    } expected[] = {
        {'c', "/", DriveKind::HardDisk, ""},
        {'d', "/media/cdrom", DriveKind::CdRom, ""},
        {'e', "/media/usb stick", DriveKind::HardDisk, "STICK"},
        {'f', "/mnt/nas", DriveKind::Network, "home"},
        {'g', "/mnt/ram", DriveKind::RamDisk, ""},
        {'h', "/mnt/share", DriveKind::Network, "Private"},
        {'i', "/run/media/me/DISK", DriveKind::HardDisk, ""},
    };
    // Fatal on a mismatch, because the loop below uses the index of drives for expected too.
    ASSERT_EQ(drives.size(), std::size(expected));
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].letter, QLatin1Char(expected[i].letter)) << i;
        EXPECT_EQ(drives[i].hostRoot, QByteArray(expected[i].root)) << i;
        EXPECT_EQ(drives[i].kind, expected[i].kind) << i;
        EXPECT_EQ(drives[i].label, QString::fromLatin1(expected[i].label)) << i;
    }
}

TEST(Drives, SettingReplacesTheTable)
{
    const std::vector<MountEntry> mounts = ParseMountInfo(SampleMountInfo);
    // Of eight entries four remain: x has a relative path, zz is more than one letter, q has no
    // path, and the second c comes too late. The result is sorted by letter, with E lowered to e.
    const std::vector<DriveInfo> drives = DriveTableFromSetting(
        "E=/mnt/share/sub;c=/;d=/srv/data/;x=relative;zz=/bad;q;a=/media/cdrom;c=/again", mounts, LabelFromSource);
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0].letter, QLatin1Char('a'));
    // The letter outweighs the file system: /media/cdrom is iso9660, which would otherwise be a
    // CdRom.
    EXPECT_EQ(drives[0].kind, DriveKind::Floppy);
    EXPECT_EQ(drives[1].letter, QLatin1Char('c'));
    EXPECT_EQ(drives[1].hostRoot, QByteArray("/"));
    EXPECT_EQ(drives[2].letter, QLatin1Char('d'));
    EXPECT_EQ(drives[2].hostRoot, QByteArray("/srv/data"));
    // /srv/data is no mount point itself, so its kind comes from the ext4 mount at "/" that
    // contains it.
    EXPECT_EQ(drives[2].kind, DriveKind::HardDisk);
    EXPECT_EQ(drives[3].letter, QLatin1Char('e'));
    EXPECT_EQ(drives[3].hostRoot, QByteArray("/mnt/share/sub"));
    // A root below a mount point takes both kind and label from that mount, here the upper one at
    // /mnt/share.
    EXPECT_EQ(drives[3].kind, DriveKind::Network);
    EXPECT_EQ(drives[3].label, QStringLiteral("Private"));
}

TEST(Drives, TableFromTheEnvironment)
{
    // Declared before the DriveSetting, so the tree outlives it and is still there when the old
    // state is restored.
    TempTree tree;
    tree.dir(QStringLiteral("data"));
    const QByteArray root = tree.rootBytes();
    // The directory "missing" does not exist, yet m stays in the table; it only reports no medium.
    const DriveSetting setting("c=" + root + ";D=" + root + "/data;m=" + root + "/missing");
    // A reference into the shared table: after the reload below the test calls DriveTable() again
    // instead of using it.
    const std::vector<DriveInfo>& drives = DriveTable();
    ASSERT_EQ(drives.size(), 3u);
    // The letter is found in either case, and the result points at the table's own entry, not at a
    // copy.
    EXPECT_EQ(FindDrive(u'C'), &drives[0]);
    EXPECT_EQ(FindDrive(u'd')->hostRoot, root + "/data");
    EXPECT_EQ(FindDrive(u'e'), nullptr);
    EXPECT_TRUE(HasMedium(*FindDrive(u'd')));
    EXPECT_FALSE(HasMedium(*FindDrive(u'm')));
    // Read once: a changed setting counts only after a reload.
    qputenv("QUENDRIX_DRIVES", "c=/");
    EXPECT_EQ(DriveTable().size(), 3u);
    // Taken before the reload, so that a holder of older results can tell by comparing that the
    // table was replaced.
    const int generation = DriveTableGeneration();
    ReloadDriveTable();
    EXPECT_EQ(DriveTable().size(), 1u);
    EXPECT_NE(DriveTableGeneration(), generation);
}

TEST(Drives, UnusableSettingFallsBackToTheHostTable)
{
    // No entry can be made from this text, and the host's table is used rather than an empty one.
    const DriveSetting setting("nonsense");
    // Fatal, since front() on an empty vector is undefined. Only the first drive is checked, as
    // the others depend on the machine.
    ASSERT_FALSE(DriveTable().empty());
    EXPECT_EQ(DriveTable().front().letter, QLatin1Char('c'));
    EXPECT_EQ(DriveTable().front().hostRoot, QByteArray("/"));
}
