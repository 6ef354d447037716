// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/Drives.h"

#include "platform/dos/PathResolver.h"
#include "platform/rtl/FileName.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
// The read flag, not an empty list, tells whether the table was built. A reload leaves generation
// out of what it clears, so the count goes on.
struct TableState {
    bool read = false;
    int generation = 0;
    std::vector<DriveInfo> drives;
};

TableState& State()
{
    static TableState state;
    return state;
}

// Mount points are listed by their real paths, while a drive's root may lead through links. A root
// that cannot be resolved, such as a missing one, is looked up as it stands.
QByteArray RealPathOrSelf(const QByteArray& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.constData(), buffer))
        return QByteArray(buffer);
    return path;
}

bool UnderDriveFolder(const QByteArray& mountPoint)
{
    for (const char* base : {"/media", "/run/media", "/mnt"}) {
        if (IsAtOrBelow(mountPoint, base))
            return true;
    }
    return false;
}

// Volume labels of block devices as udev publishes them: the names under
// /dev/disk/by-label, keyed by the device number they point to.
QString SystemLabelOf(const MountEntry& mount)
{
    // Scanned once per process and kept apart from TableState, so ReloadDriveTable does not repeat
    // it. The flag is set before the scan, so a failed opendir is not tried again.
    static QHash<dev_t, QString> labels;
    static bool read = false;
    if (!read) {
        read = true;
        if (DIR* dir = ::opendir("/dev/disk/by-label")) {
            while (dirent* e = ::readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;
                const QByteArray link = QByteArray("/dev/disk/by-label/") + e->d_name;
                struct stat st;
                // stat follows the link to the device node. st_rdev is the device the node stands
                // for; st_dev would be the file system that holds the node.
                if (::stat(link.constData(), &st) == 0 && S_ISBLK(st.st_mode))
                    labels.insert(st.st_rdev, QString::fromUtf8(DecodeMountEscapes(e->d_name)));
            }
            ::closedir(dir);
        }
    }
    if (DriveKindOf(mount.fsType) == DriveKind::Network)
        return ShareNameOf(mount.source);
    const auto it = labels.constFind(makedev(mount.deviceMajor, mount.deviceMinor));
    if (it != labels.constEnd())
        return *it;
    // Some file systems report an anonymous device number; the source names
    // the device then.
    if (mount.source.startsWith("/dev/")) {
        struct stat st;
        if (::stat(mount.source.constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
            const auto byDevice = labels.constFind(st.st_rdev);
            if (byDevice != labels.constEnd())
                return *byDevice;
        }
    }
    return QString();
}

// Without a covering mount the kind and label set by the caller stay. An empty labelOf is allowed
// and gives an empty label.
void DescribeFromMount(DriveInfo& drive, const std::vector<MountEntry>& mounts, const LabelLookup& labelOf)
{
    const MountEntry* mount = MountOf(mounts, RealPathOrSelf(drive.hostRoot));
    if (!mount)
        return;
    drive.kind = DriveKindOf(mount->fsType);
    drive.label = labelOf ? labelOf(*mount) : QString();
}
}

// Compares the type exactly, so a type not listed here, such as ext4 or a plain "fuse", counts as
// a hard disk.
DriveKind DriveKindOf(const QByteArray& fsType)
{
    static const QSet<QByteArray> network = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
                                             "9p", "afs", "ceph", "glusterfs", "fuse.glusterfs", "davfs",
                                             "fuse.davfs2", "fuse.rclone", "ncpfs"};
    if (fsType == "iso9660" || fsType == "udf")
        return DriveKind::CdRom;
    if (network.contains(fsType))
        return DriveKind::Network;
    if (fsType == "tmpfs" || fsType == "ramfs")
        return DriveKind::RamDisk;
    return DriveKind::HardDisk;
}

// Takes what follows the last "/", or the last ":" if there is no "/": "user@host:docs" gives
// "docs". "user@host:/" loses its slash, has nothing after the colon and so falls back to the
// server, "host".
QString ShareNameOf(const QByteArray& source)
{
    QByteArray s = source;
    while (s.size() > 1 && s.endsWith('/'))
        s.chop(1);
    QByteArray tail;
    const qsizetype slash = s.lastIndexOf('/');
    if (slash >= 0) {
        tail = s.mid(slash + 1);
    } else {
        const qsizetype colon = s.lastIndexOf(':');
        tail = colon >= 0 ? s.mid(colon + 1) : s;
    }
    if (tail.isEmpty() || tail.endsWith(':')) {
        // "server:/" exports the whole server: its name is all there is.
        tail = s;
        while (tail.endsWith(':') || tail.endsWith('/'))
            tail.chop(1);
        const qsizetype at = tail.lastIndexOf('@');
        if (at >= 0)
            tail = tail.mid(at + 1);
    }
    return QString::fromUtf8(tail);
}

std::vector<DriveInfo> DefaultDriveTable(const std::vector<MountEntry>& mounts, const LabelLookup& labelOf)
{
    std::vector<DriveInfo> drives;
    DriveInfo c{QChar(u'c'), "/", DriveKind::HardDisk, QString()};
    DescribeFromMount(c, mounts, labelOf);
    drives.push_back(c);

    // The topmost mount at each point under the drive folders, in order of
    // mount point.
    std::vector<const MountEntry*> found;
    for (const MountEntry& m : mounts) {
        if (!UnderDriveFolder(m.mountPoint))
            continue;
        auto same = std::find_if(found.begin(), found.end(),
                                 [&](const MountEntry* f) { return f->mountPoint == m.mountPoint; });
        // The list is taken to be in mounting order, so a later entry at the same point covers the
        // earlier one.
        if (same != found.end())
            *same = &m;
        else
            found.push_back(&m);
    }
    // Done only once the topmost mounts are known: dropped earlier, a pseudo file system would let
    // the mount it covers show up as a drive.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const MountEntry* m) { return IsPseudoFileSystem(m->fsType); }),
                found.end());
    std::sort(found.begin(), found.end(),
              [](const MountEntry* a, const MountEntry* b) { return a->mountPoint < b->mountPoint; });

    char16_t letter = u'd';
    for (const MountEntry* m : found) {
        // The letters d to z have room for 23 mounts; further ones get no drive.
        if (letter > u'z')
            break;
        DriveInfo d{QChar(letter++), NormalHostPath(m->mountPoint), DriveKindOf(m->fsType),
                    labelOf ? labelOf(*m) : QString()};
        drives.push_back(std::move(d));
    }
    return drives;
}

// Bad items are skipped without spoiling the rest. In "c=/;D= /srv/;dd=/x" the second becomes d:
// at "/srv", and the third is dropped because its "=" is not at index 1.
std::vector<DriveInfo> DriveTableFromSetting(const QByteArray& setting, const std::vector<MountEntry>& mounts,
                                             const LabelLookup& labelOf)
{
    std::vector<DriveInfo> drives;
    for (const QByteArray& item : setting.split(';')) {
        const qsizetype eq = item.indexOf('=');
        if (eq != 1)
            continue;
        const char first = item[0];
        const char l = first >= 'A' && first <= 'Z' ? char(first - 'A' + 'a') : first;
        const QByteArray root = item.mid(2).trimmed();
        if (l < 'a' || l > 'z' || !root.startsWith('/'))
            continue;
        const QChar letter = QLatin1Char(l);
        // The first item for a letter wins.
        if (std::any_of(drives.begin(), drives.end(), [&](const DriveInfo& d) { return d.letter == letter; }))
            continue;
        DriveInfo drive{letter, NormalHostPath(root), DriveKind::HardDisk, QString()};
        // Runs before the floppy test, whose kind has to replace the one found from the mount.
        DescribeFromMount(drive, mounts, labelOf);
        // a: and b: are the floppy drives of every DOS machine.
        if (l == 'a' || l == 'b')
            drive.kind = DriveKind::Floppy;
        drives.push_back(std::move(drive));
    }
    std::sort(drives.begin(), drives.end(),
              [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; });
    return drives;
}

const std::vector<DriveInfo>& DriveTable()
{
    TableState& s = State();
    if (!s.read) {
        s.read = true;
        const QByteArray setting = qgetenv("QUENDRIX_DRIVES");
        if (!setting.isEmpty())
            s.drives = DriveTableFromSetting(setting, CurrentMounts(), SystemLabelOf);
        // A setting without one usable drive would leave the program nowhere.
        if (s.drives.empty())
            s.drives = DefaultDriveTable(CurrentMounts(), SystemLabelOf);
    }
    return s.drives;
}

// Only empties the table; the next DriveTable call fills it. DriveInfo pointers handed out before
// are invalid from here on, which a holder can notice by the changed generation.
void ReloadDriveTable()
{
    TableState& s = State();
    s.read = false;
    s.drives.clear();
    ++s.generation;
}

int DriveTableGeneration() { return State().generation; }

const DriveInfo* FindDrive(QChar letter)
{
    const QChar lower = letter.toLower();
    for (const DriveInfo& d : DriveTable()) {
        if (d.letter == lower)
            return &d;
    }
    return nullptr;
}

// Asks the host on each call, so a medium mounted or removed later is noticed. A root that is not
// a directory counts as no medium.
bool HasMedium(const DriveInfo& drive)
{
    struct stat st;
    return ::stat(drive.hostRoot.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
