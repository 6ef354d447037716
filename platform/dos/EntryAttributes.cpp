// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/EntryAttributes.h"

#include "platform/dos/HangingCall.h"

#include "platform/dos/DosPath.h"
#include "platform/dos/StoredAttributes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {
bool InGroups(gid_t gid)
{
    static const std::vector<gid_t> groups = [] {
        std::vector<gid_t> out;
        const int n = ::getgroups(0, nullptr);
        if (n > 0) {
            out.resize(size_t(n));
            if (::getgroups(n, out.data()) != n)
                out.clear();
        }
        // getgroups need not include the effective group, so it is added here; a duplicate does
        // not disturb the search.
        out.push_back(::getegid());
        return out;
    }();
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// No write permission for this process by the permission bits; the
// superuser may write unless no one may.
bool WithoutWritePermission(mode_t mode, uid_t uid, gid_t gid)
{
    const uid_t me = ::geteuid();
    if (me == 0)
        return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // Exactly one class decides, as in the kernel's mode check: with mode 0464 the owner may not
    // write, even as a member of the group that may.
    if (uid == me)
        return (mode & S_IWUSR) == 0;
    if (InGroups(gid))
        return (mode & S_IWGRP) == 0;
    return (mode & S_IWOTH) == 0;
}

// A link: to a file it is the file; to a directory a system directory that
// is never entered; dangling a system file.
void ClassifyLink(dos_detail::FoundEntry& e, int directoryFd)
{
    struct stat target;
    // A dangling link leaves follow false, so inode() later reads the link itself.
    if (::fstatat(directoryFd, e.name.constData(), &target, 0) != 0) {
        e.attr = faSysFile;
        return;
    }
    e.follow = true;
    e.takeStat(target);
    if (S_ISDIR(target.st_mode)) {
        e.attr = faDirectory | faSysFile;
        e.isDirectory = true;
    } else {
        e.attr = S_ISREG(target.st_mode) ? faArchive : faSysFile;
    }
}
}

namespace dos_detail {
// Clears only what classifying and the lazy lookups fill in; name, directory and facts are left
// alone. st may stay stale, because inode() hands it out only when statOk is set.
void FoundEntry::reset()
{
    attr = {};
    known = {};
    follow = false;
    isDirectory = false;
    statDone = false;
    statOk = false;
}

void FoundEntry::takeStat(const struct stat& s)
{
    st = s;
    statDone = true;
    statOk = true;
}

// Asks the host at most once and remembers a failure too, since statDone is set first. While the
// listing is open its descriptor is used, afterwards the full path.
const struct stat* FoundEntry::inode()
{
    if (!statDone) {
        statDone = true;
        const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
        const SharedDirectory open = directory.lock();
        if (!mayHang) {
            if (open)
                statOk = ::fstatat(open->fd(), name.constData(), &st, flags) == 0;
            else
                statOk = ::fstatat(AT_FDCWD, HostChild(directoryHost, name).constData(), &st, flags) == 0;
        } else {
            struct Inode {
                bool ok = false;
                struct stat st {};
            } read;
            // The call gets its own copy of the name, a shared hold on the directory and a result
            // of its own, so it touches nothing of this entry while it runs.
            const bool done = CallWithoutFreezing(
                true,
                [open, path = open ? QByteArray(name.constData(), name.size()) : HostChild(directoryHost, name), flags] {
                    Inode inode;
                    inode.ok = ::fstatat(open ? open->fd() : AT_FDCWD, path.constData(), &inode.st, flags) == 0;
                    return inode;
                },
                read);
            statOk = done && read.ok;
            st = read.st;
        }
    }
    return statOk ? &st : nullptr;
}

// Fetches just the bits asked for and not yet known: read-only needs the inode, the HiddenSystem
// bits the stored attributes. A failed lookup leaves the bit as it was but marks it known, so it
// is not repeated.
FileAttributes FoundEntry::bits(FileAttributes mask)
{
    const FileAttributes missing = mask & ~known & faAnyFile;
    if (missing & faReadOnly) {
        const struct stat* s = inode();
        if (s && (facts.readOnly || WithoutWritePermission(s->st_mode, s->st_uid, s->st_gid)))
            attr |= faReadOnly;
        known |= faReadOnly;
    }
    if (missing & HiddenSystem)
        readStored();
    return attr & mask;
}

// Adds bits but clears none, so a system bit set by Classify survives. Zero or a negative value
// adds nothing.
void FoundEntry::takeStored(int stored)
{
    if (stored > 0)
        attr |= FileAttributes::fromInt(stored) & HiddenSystem;
    known |= HiddenSystem;
}

void FoundEntry::readStored()
{
    if (!facts.fat && !facts.extendedAttributes) {
        known |= HiddenSystem;
        return;
    }
    const SharedDirectory open = directory.lock();
    if (!mayHang) {
        takeStored(StoredAttributesOfEntry(open ? open->fd() : -1, directoryHost, name, facts.fat, follow));
        return;
    }
    int stored = -1;
    if (!CallWithoutFreezing(
            true,
            [open, host = directoryHost, own = QByteArray(name.constData(), name.size()), fat = facts.fat, follow = follow] {
                return StoredAttributesOfEntry(open ? open->fd() : -1, host, own, fat, follow);
            },
            stored))
        stored = -1;
    takeStored(stored);
}

// Works from the type in the directory entry, so plain files and directories need no inode here.
// Read-only and hidden stay unknown until bits() is asked for them.
void Classify(FoundEntry& e, unsigned char type, int directoryFd)
{
    e.known = faDirectory | faArchive | faVolumeID;
    switch (type) {
    case DT_DIR:
        e.attr = faDirectory;
        e.isDirectory = true;
        break;
    case DT_REG:
        e.attr = faArchive;
        break;
    case DT_LNK:
        ClassifyLink(e, directoryFd);
        break;
    case DT_UNKNOWN: {
        struct stat st;
        if (::fstatat(directoryFd, e.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            e.attr = faSysFile; // gone since it was listed
            e.known = faAnyFile;
            return;
        }
        ClassifyStat(e, st, directoryFd);
        return;
    }
    default:
        e.attr = faSysFile; // fifo, socket, device
        break;
    }
    // A system bit that follows from the type is final; one not set here may still come from the
    // stored attributes.
    if (e.attr & faSysFile)
        e.known |= faSysFile;
}

// st must describe the entry itself and not a link's target, or links would pass for what they
// point to.
void ClassifyStat(FoundEntry& e, const struct stat& st, int directoryFd)
{
    e.known = faDirectory | faArchive | faVolumeID;
    if (S_ISLNK(st.st_mode)) {
        ClassifyLink(e, directoryFd);
    } else {
        e.takeStat(st);
        e.isDirectory = S_ISDIR(st.st_mode);
        e.attr = e.isDirectory ? faDirectory : S_ISREG(st.st_mode) ? faArchive : faSysFile;
    }
    if (e.attr & faSysFile)
        e.known |= faSysFile;
}
}
